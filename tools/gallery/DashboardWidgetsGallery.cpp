/*
 * Builds gallery pages for the dashboard's smaller parts: metric rows, the habit card with its
 * sheet and chart, the preset menus and sheets, and the sandbox panel. Each page function returns
 * a parent widget that owns what it shows, and runs when its entry is rendered. Menus and sheets
 * get the Qt::Widget flag so that they lie inside the page instead of opening as windows. The
 * habit card writes to the workspace's view model and the preset pages write to its settings, in
 * both cases before the widgets that read them are made. The invented grades and factors also feed
 * the page of the whole dashboard.
 */
#include "DashboardWidgetsGallery.h"

#include <chrono>
#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include "Models/Settings/SandboxConfig.h"
#include "Services/Settings/SettingsManager.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardPresetActions.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "Views/Dashboard/DashboardCardView.h"
#include "Views/Shared/Eyebrow.h"
#include "Views/Dashboard/HabitDetailsSheet.h"
#include "Views/Dashboard/HabitGradeHistoryChartView.h"
#include "Views/Dashboard/HabitScoreCardBody.h"
#include "Views/Dashboard/LayoutPresetMenu.h"
#include "Views/Dashboard/ManagePresetsSheet.h"
#include "Views/Dashboard/SandboxPanelView.h"
#include "Views/Dashboard/SavePresetSheet.h"
#include "Views/Shared/MetricDivider.h"
#include "Views/Shared/MetricHeadline.h"
#include "Views/Dashboard/MetricRow.h"

namespace pelmox::gallery {
namespace {

// 2026-03-01T12:00:00Z, the last day of the year of grades.
constexpr auto lastGradeDay = std::chrono::seconds(1772366400);

// `width` includes the margins of 18 on both sides, so 420 leaves 384 for the content and 527
// leaves 491. The height stays free to follow the content. Callers add their widgets through
// page->layout(), which hands them to the page.
std::unique_ptr<QWidget> widgetColumn(int width, int spacing) {
    auto page = std::make_unique<QWidget>();
    page->setFixedWidth(width);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(spacing);
    return page;
}

// Needs nothing from the workspace: the values are literals, picked to bring out the variants of
// each widget next to one another.
std::unique_ptr<QWidget> metricWidgetsPage(GalleryWorkspace&) {
    auto page = widgetColumn(420, 10);
    auto* layout = page->layout();
    layout->addWidget(new Eyebrow("Battery"));
    layout->addWidget(new MetricHeadline({"87%", std::string("3h 12m left"), std::string("Charging"),
                                          ThemeColors::green(), std::nullopt, MetricHeadlineSize::display}));
    // Its colour sits in the fifth place, where the headline above has one in the fourth, so the
    // two exercise separate fields.
    layout->addWidget(new MetricHeadline({"2:41", std::string("until full"), std::nullopt, std::nullopt,
                                          ThemeColors::blue(), MetricHeadlineSize::remaining}));
    layout->addWidget(new MetricHeadline({"B+", std::string("overall grade"), std::string("Improving")}));
    layout->addWidget(new MetricDivider);
    layout->addWidget(new MetricRow({"bolt.fill", "Adapter", "96 W USB-C"}));
    // Combines a colour with a status, while the row after it has a colour alone, given one place
    // earlier.
    layout->addWidget(new MetricRow({"battery.100", "Health", "71%", std::nullopt, ThemeColors::teal(),
                                     MetricStatus::bad}));
    layout->addWidget(new MetricRow({"arrow.triangle.2.circlepath", "Cycles", "187", ThemeColors::orange()}));
    layout->addWidget(new MetricDivider);
    layout->addWidget(new MetricRow({"bolt.fill", "Charger",
                                     "A very long charger description that does not fit on one line of the card",
                                     std::nullopt, std::nullopt, MetricStatus::neutral, false}));
    // Repeats the long row above with one more flag set at the end and a longer text. The text
    // itself says how the row should look, so the picture can be checked without the code.
    layout->addWidget(new MetricRow({"bolt.fill", "Charger",
                                     "A very long charger description that wraps onto three lines of the card at "
                                     "most and then ends with an ellipsis because it keeps going on and on",
                                     std::nullopt, std::nullopt, MetricStatus::warn, false, true}));
    return page;
}

std::unique_ptr<QWidget> habitSheetPage(GalleryWorkspace&) {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new HabitDetailsSheet({"C-", habitGradeFactors(), ThemeColors::yellow()}, [] {}, page.get());
    // Clears the window type; a sheet that kept one would be a window of its own and missing from
    // the page's picture.
    sheet->setWindowFlags(Qt::Widget);
    layout->addWidget(sheet);
    page->setFixedSize(520, 720);
    return page;
}

// The habit card in its frame, one grid cell wide, with a year of grades.
std::unique_ptr<QWidget> habitCardPage(GalleryWorkspace& workspace) {
    // Works on a copy of the present state and puts it back whole, so facts outside the habit
    // score survive.
    DisplayState state = workspace.viewModel().displayState.get();
    state.habitScore = "C-";
    state.habitScoreColor = ThemeColors::yellow();
    state.habitScoreFactors = habitGradeFactors();
    state.habitScoreHistory = yearOfHabitGrades();
    workspace.viewModel().displayState.set(state);
    auto page = widgetColumn(527, 0);
    const DashboardGridItem item{findDashboardCard("habitScore")};
    auto* card = new DashboardCardView(item, new HabitScoreCardBody(workspace.viewModel(), [] {}));
    card->setFixedHeight(560);
    // The card was made without a parent; adding it to the layout gives it to the page.
    page->layout()->addWidget(card);
    return page;
}

// Three saved layouts, "Work" active; the first holds seven cards.
void storeGalleryPresets(SettingsManager& settings) {
    // The list is replaced, not extended, so a second call on the same workspace still leaves
    // three presets. The change is made in one modify() call, which keeps the list and the active
    // id in step.
    settings.settings.modify([](PelmoxSettings& record) {
        record.dashboardPresets.clear();
        // A fixed time, so that nothing drawn from the presets' age depends on the clock. The
        // other two lie 12 and 40 days earlier, which gives the three distinct creation times.
        const WallTime created{lastGradeDay};
        DashboardPreset work;
        work.name = "Work";
        work.cardOrder = {"battery", "adapter", "powerFlow", "systemPower", "habitScore", "sessions", "energy"};
        work.createdAt = created;
        DashboardPreset travel;
        travel.name = "Travel & battery";
        travel.cardOrder = {"battery", "habitScore"};
        travel.createdAt = created - std::chrono::hours(24 * 12);
        DashboardPreset desk;
        desk.name = "Desk";
        desk.cardOrder = {"adapter"};
        desk.createdAt = created - std::chrono::hours(24 * 40);
        record.dashboardPresets = {work, travel, desk};
        // The active preset is known by id, not by name, so this has to be the id of the very
        // object copied into the list.
        record.activePresetId = work.id;
    });
}

// The preset menu with no presets, and with three of which one is active, side by side.
std::unique_ptr<QWidget> presetMenusPage(GalleryWorkspace& workspace) {
    auto page = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(page.get());
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(24);
    // Copied before the presets are stored and then emptied as well, since the workspace may
    // already hold some from another page.
    PelmoxSettings none = workspace.settings().settings.get();
    none.dashboardPresets.clear();
    none.activePresetId.reset();
    storeGalleryPresets(workspace.settings());
    for (const PelmoxSettings& settings : {none, workspace.settings().settings.get()}) {
        auto* menu = new QMenu(page.get());
        // The entries come from a settings value, not from the manager, which is what allows two
        // different states to be shown at once.
        fillLayoutPresetMenu(*menu, DashboardPresetActions::menuEntries(settings));
        menu->setWindowFlags(Qt::Widget);
        row->addWidget(menu, 0, Qt::AlignTop);
    }
    // Takes up the spare width, so the menus stay at the left in their natural size.
    row->addStretch(1);
    return page;
}

// A sheet as a page of its own.
std::unique_ptr<QWidget> sheetPage(QDialog* sheet) {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The page becomes the owner here; callers pass a sheet made with new and without a parent,
    // and must not delete it.
    sheet->setParent(page.get());
    sheet->setWindowFlags(Qt::Widget);
    layout->addWidget(sheet);
    return page;
}

std::unique_ptr<QWidget> savePresetSheetPage(GalleryWorkspace&) {
    auto* sheet = new SavePresetSheet("", {"Work", "Desk"}, [](const std::string&) {}, [] {});
    // Differs from the taken name "Work" in case and by a trailing space, so a clash shows only if
    // both are disregarded. setText() emits textChanged() just as typing does, so the sheet can
    // react to it.
    sheet->nameField().setText(QStringLiteral("work "));
    return sheetPage(sheet);
}

std::unique_ptr<QWidget> managePresetsSheetPage(GalleryWorkspace& workspace) {
    // Must come first: the calls below pick the preset at index 1, "Travel & battery", from the
    // stored list.
    storeGalleryPresets(workspace.settings());
    auto* sheet = new ManagePresetsSheet(workspace.settings());
    sheet->startRename(workspace.settings().settings.get().dashboardPresets[1]);
    // The field is fetched after startRename() because it belongs to the rename in progress.
    // "desk" differs from the stored "Desk" in case alone, which makes it the taken name that the
    // entry describes.
    sheet->renameField()->setText(QStringLiteral("desk"));
    sheet->commitRename(workspace.settings().settings.get().dashboardPresets[1]);
    auto page = sheetPage(sheet);
    page->setFixedSize(400, 300);
    return page;
}

// The panel off (the header alone) and on with a monitor, a dock and a manual wattage.
std::unique_ptr<QWidget> sandboxPanelPage(GalleryWorkspace&) {
    auto page = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(page.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // Each panel has a configuration of its own, so switching one on leaves the other as it is,
    // and neither touches the workspace.
    const auto off = std::make_shared<SandboxConfig>();
    const auto on = std::make_shared<SandboxConfig>();
    on->update([](SandboxConfig::Values& values) {
        values.enabled = true;
        values.powerSource = SandboxPowerSource::acCharging;
        values.externalMonitor = true;
        values.dock = true;
        values.keyboard = true;
        values.wattageOverride = 42;
    });
    row->addWidget(new SandboxPanelView(off), 0, Qt::AlignTop);
    // Without an alignment this panel fills the page's height of 1040, while the one that is off
    // keeps its own height at the top.
    row->addWidget(new SandboxPanelView(on));
    page->setFixedHeight(1040);
    return page;
}

GalleryEntry chartEntry(const char* name, const char* description, std::size_t days) {
    return {name, description, 2, [days](GalleryWorkspace&) -> std::unique_ptr<QWidget> {
                auto page = widgetColumn(460, 0);
                std::vector<HabitGradeSnapshot> grades = yearOfHabitGrades();
                // Keeps the newest `days` grades: with 30 the first 335 of 365 are erased, with
                // 365 none, with 1 all but the last. std::min() keeps the end of the erased range
                // from falling before begin() when more days are asked for than exist.
                grades.erase(grades.begin(), grades.end() - static_cast<std::ptrdiff_t>(std::min(days, grades.size())));
                page->layout()->addWidget(new HabitGradeHistoryChartView(grades, ThemeColors::blue()));
                return page;
            }};
}

}  // namespace

// Grades from the oldest to the newest, one a day, worked out by formula so that each call gives
// the same list.
std::vector<HabitGradeSnapshot> yearOfHabitGrades() {
    std::vector<HabitGradeSnapshot> grades;
    const WallTime last{lastGradeDay};
    constexpr int count = 365;
    for (int day = 0; day < count; ++day) {
        // D+ (3) rising to B+ (9), a dip of two grades in the middle, and a weekly wobble.
        const double progress = day / static_cast<double>(count - 1);
        // A bell curve centred at 55% of the year. On day 200 progress is 0.549 and the dip almost
        // 2, so 6.3 becomes 4.3 and the index 4 instead of 6; at both ends of the year the dip is
        // practically 0.
        const double dip = 2.0 * std::exp(-std::pow((progress - 0.55) / 0.08, 2));
        // Takes one step off on one day in seven: day 3 comes to 2.05 and gets index 2, where its
        // neighbours get 3.
        const double wobble = (day % 7 == 3) ? -1 : 0;
        // Rounds to the nearest grade and holds the index within the ladder. The present constants
        // yield 2 to 9, so the limits matter once the curve is changed.
        const int index = std::clamp(static_cast<int>(std::lround(3 + 6 * progress - dip + wobble)), 0, 12);
        // Day 0 lies 364 days before the last grade and day 364 falls on it, with steps of exactly
        // 24 hours.
        grades.push_back({last - std::chrono::hours(24) * (count - 1 - day),
                          std::string(HabitGradeSnapshot::ladder[static_cast<std::size_t>(index)]), {}});
    }
    return grades;
}

// Being a std::map, this is iterated by name and not in the order written. Temperature and High
// SoC Exposure tie at 60, and the latter comes first by name, so the sheet's choice of temperature
// as the weakest rests on how it breaks ties. Data Confidence holds a percentage with a note, not
// a score out of 100.
std::map<std::string, std::string> habitGradeFactors() {
    return {{"Charge Depth", "80/100"},
            {"Temperature", "60/100"},
            {"High SoC Exposure", "60/100"},
            {"Cycle Pattern", "90/100"},
            {"Data Confidence", "62% \u00b7 18 temp days"}};
}

// The pages are passed as functions, so nothing is built and no settings are written until an
// entry is rendered. The three chart entries share one builder and differ in how many days they
// keep.
std::vector<GalleryEntry> dashboardWidgetEntries() {
    return {
        {"metric-widgets", "Eyebrow, headlines of every size with chips, metric rows and dividers", 2,
         metricWidgetsPage},
        {"habit-details-sheet", "The habit details sheet for a C- grade whose weakest factor is temperature", 1,
         habitSheetPage},
        {"habit-card", "The habit card: grade, factor rows, explanation, grade chart and \"Why this grade\"", 2,
         habitCardPage},
        {"layout-preset-menu",
         "The layout preset menu with no presets, and with three presets of which Work is active", 2,
         presetMenusPage},
        {"save-preset-sheet", "The naming sheet with a name that a stored preset has in other letters", 2,
         savePresetSheetPage},
        {"manage-presets-sheet", "The management sheet: Work active, Travel renaming to a taken name", 2,
         managePresetsSheetPage},
        {"sandbox-panel", "The sandbox panel off, and on with a monitor, a dock, a keyboard and 42 W manual", 2,
         sandboxPanelPage},
        chartEntry("habit-grade-chart-year", "The habit grade chart with a year of daily grades (no dots)", 365),
        chartEntry("habit-grade-chart-month", "The habit grade chart with 30 daily grades, dotted", 30),
        chartEntry("habit-grade-chart-empty", "The habit grade chart's placeholder with one grade", 1),
    };
}

}  // namespace pelmox::gallery
