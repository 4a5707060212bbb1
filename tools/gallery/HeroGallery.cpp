/*
 * Builds gallery pages that show the Mac alone in six fixed battery states, and gathers them with
 * the other hero entries into one list. heroEntries makes one entry per model in allMacModels; its
 * callback runs macPage, which turns each row of the states table into view inputs through
 * inputsFor and puts a captioned view for it into a grid. A page is built when its entry's
 * callback runs, not when the list is made.
 */
#include "HeroGallery.h"

#include <string>

#include <QGridLayout>
#include <QLabel>
#include <QWidget>

#include "Utilities/ThemeColors.h"
#include "Views/Hero/HeroMacView.h"

namespace pelmox::gallery {
namespace {

// One state of the Mac: what the display state says and the watts it is drawn with.
struct MacState {
    const char* caption;
    double percent;
    PowerPhase phase;
    double systemWatts;
    // Positive while the battery charges and negative while it drains, as in 18 and -42; 0 when it
    // is full or held.
    double batteryWatts;
    const char* thermal = "Nominal";
};

const MacState states[] = {
    {"Charging 64 %, 18 W in", 64, PowerPhase::charging, 14, 18},
    {"Draining 15 %, high load", 15, PowerPhase::draining, 48, -42},
    {"Full 100 %", 100, PowerPhase::full, 9, 0},
    {"Held at the limit 80 %", 80, PowerPhase::chargeLimitHold, 11, 0},
    {"Thermal hold 45 %, serious", 45, PowerPhase::thermalHold, 35, 0, "Serious"},
    {"Charging 4 %, trickle of 0.3 W", 4, PowerPhase::charging, 6, 0.3},
};

HeroMacView::Inputs inputsFor(const MacState& state, MacModel model) {
    HeroMacView::Inputs inputs;
    inputs.model = model;
    inputs.systemWatts = state.systemWatts;
    inputs.batteryWatts = state.batteryWatts;
    // The cast drops any fraction from the text, while the raw value below keeps it.
    inputs.display.batteryPercent = std::to_string(static_cast<int>(state.percent)) + "%";
    inputs.display.batteryPercentageRaw = state.percent;
    inputs.display.phase = state.phase;
    inputs.display.thermalStateText = state.thermal;
    // The std::string makes this compare characters; two plain char pointers would compare
    // addresses.
    inputs.display.thermalStateColor = std::string(state.thermal) == "Nominal" ? ThemeNSColors::green() : ThemeNSColors::orange();
    return inputs;
}

std::unique_ptr<QWidget> macPage(MacModel model) {
    auto page = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(page.get());
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(4);
    int index = 0;
    for (const MacState& state : states) {
        auto* cell = new QWidget(page.get());
        auto* column = new QGridLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        auto* caption = new QLabel(QString::fromUtf8(state.caption), cell);
        caption->setTextFormat(Qt::PlainText);
        auto* view = new HeroMacView(cell);
        view->setFixedSize(300, 240);
        view->setFrozenTime(1.3);
        view->setInputs(inputsFor(state, model));
        column->addWidget(caption, 0, 0);
        column->addWidget(view, 1, 0);
        // Three cells to a row: the fifth state has index 4 and lands in row 1, column 1.
        grid->addWidget(cell, index / 3, index % 3);
        ++index;
    }
    return page;
}

}  // namespace

std::vector<GalleryEntry> heroEntries() {
    std::vector<GalleryEntry> entries;
    for (const MacModel model : allMacModels) {
        // The callback copies model, because it runs after the loop variable is gone.
        entries.push_back({"dashboard-hero-" + std::string(caseName(model)),
                           "The hero's Mac (" + std::string(displayName(model)) +
                               ") at several battery levels and phases",
                           1.5, [model](GalleryWorkspace&) { return macPage(model); }});
    }
    for (GalleryEntry& entry : heroPowerPathEntries()) entries.push_back(std::move(entry));
    for (GalleryEntry& entry : heroFlowchartEntries()) entries.push_back(std::move(entry));
    for (GalleryEntry& entry : heroTopologyEntries()) entries.push_back(std::move(entry));
    for (GalleryEntry& entry : heroWidgetEntries()) entries.push_back(std::move(entry));
    return entries;
}

}  // namespace pelmox::gallery
