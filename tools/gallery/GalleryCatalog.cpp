/*
 * Builds the list of gallery pictures and turns any one of them into an image. The list is made on
 * first use and then stays unchanged, so pointers and references into it remain good until the
 * program ends. To render, an entry's factory prepares a fresh workspace and builds its widget;
 * the widget then gets a style and palette, is shown off screen, settles and is painted. Factories
 * give views references to the workspace's objects, so the workspace has to outlive the widget.
 * File names come from the entry name and appearance alone, so two entries sharing a name would
 * share a file name.
 */
#include "GalleryCatalog.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QWidget>

#include "AdvancedBatteryControlGallery.h"
#include "BatteryControlGallery.h"
#include "BatteryHistoryGallery.h"
#include "BatteryControlStripGallery.h"
#include "ChargeLimitGallery.h"
#include "ChartFixture.h"
#include "DashboardCardsGallery.h"
#include "DashboardGallery.h"
#include "DashboardWidgetsGallery.h"
#include "MCPSetupWizardGallery.h"
#include "Models/Settings/DevMode.h"
#include "SettingsGallery.h"
#include "TopOffRulesGallery.h"
#include "DrawingWidgetFixtures.h"
#include "EnergyChartGallery.h"
#include "GalleryBlocks.h"
#include "GalleryFixtures.h"
#include "HeroGallery.h"
#include "LiveChartGallery.h"
#include "OnboardingGallery.h"
#include "PopoverOpenGallery.h"
#include "PopoverSectionFixtures.h"
#include "TrayIconGallery.h"
#include "Views/Shared/QtMainQueue.h"
#include "MenuBar/BatteryIconView.h"
#include "MenuBar/PopoverWindow.h"
#include "Platform/Desktop/ScreenInfo.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/SymbolIcon.h"
#include "Views/Popover/PopoverContentView.h"
#include "Views/Settings/SettingsView.h"

namespace pelmox::gallery {
namespace {

// Every symbol with its name under it, in rows.
class SymbolSheet final : public QWidget {
  public:
    // Side of one square box in points. It must hold the symbol, 32 points high from 16 below the
    // top, and the name, which starts 56 below the top.
    static constexpr int cell = 128;
    static constexpr int columns = 4;

    // The sheet has neither a layout nor children, so adjustSize() finds no size to apply and the
    // one set here is the size of the picture.
    SymbolSheet() {
        const int count = static_cast<int>(symbolNames().size());
        // Rounds the row count up so that a part-filled last row still gets its space: 9 symbols
        // give (9 + 3) / 4 = 3 rows, a sheet of 512 by 384 points.
        resize(columns * cell, ((count + columns - 1) / columns) * cell);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Looked up on each paint from the widget's current appearance, so the same class serves
        // the light and the dark picture.
        const QColor ink = resolvedColor(SystemColors::label(), appearanceOf(*this));
        QFont font = painter.font();
        font.setPixelSize(10);
        painter.setFont(font);
        int index = 0;
        for (std::string_view name : symbolNames()) {
            // Fills row by row: index 5 falls in column 1 of row 1, a box starting at (128, 128).
            const QRect box((index % columns) * cell, (index / columns) * cell, cell, cell);
            // QRect works in whole numbers, so the first box (0 to 127) has its centre at 63 and
            // its symbol runs from x 47 to 79 and from y 16 to 48, leaving 8 points above the
            // name.
            drawSymbol(painter, name, QRectF(box.center().x() - 16, box.top() + 16, 32, 32), ink);
            // Set again for every name, so that the text does not depend on the pen drawSymbol
            // leaves behind.
            painter.setPen(ink);
            // A string_view need not end in a null character, so the length is passed along with
            // the pointer.
            painter.drawText(box.adjusted(2, 56, -2, 0), Qt::AlignHCenter | Qt::AlignTop,
                             QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
            ++index;
        }
    }
};

// Makes an entry for one menu bar icon, drawn at 4 pixels per point. The factory captures its
// arguments by value because it runs long after this call has returned. `fixture` is a plain
// function pointer: a named fixture or a lambda without captures fits, and it is called only when
// the picture is rendered.
GalleryEntry iconEntry(std::string name, std::string description, MenuBarMode mode,
                       bool colorEnabled, DisplayState (*fixture)()) {
    return {std::move(name), std::move(description), 4,
            [mode, colorEnabled, fixture](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
                // The settings are written first, so the view is constructed on a store that
                // already holds the mode under test.
                workspace.useIconSettings(mode, colorEnabled);
                auto view = std::make_unique<BatteryIconView>(workspace.settings(),
                                                              workspace.defaults());
                view->setDisplayState(fixture());
                return view;
            }};
}

// Collects the entries in the order the gallery lists them. No widget is built here; each entry
// only carries the factory for it.
std::vector<GalleryEntry> makeEntries() {
    using enum MenuBarMode;
    // A braced list copies its elements into the vector, and std::function needs a copyable
    // callable as well, so a factory cannot capture something like a unique_ptr.
    std::vector<GalleryEntry> entries{
        iconEntry("icon-wattage", "Wattage with the product mark (the default)", wattage, false,
                  chargingState),
        iconEntry("icon-wattage-color", "Wattage with colour coding", wattage, true,
                  chargingState),
        iconEntry("icon-wattage-draining", "Wattage on battery, colour coding", wattage, true,
                  drainingState),
        iconEntry("icon-auto-charging", "Auto mode while charging", automatic, false,
                  chargingState),
        iconEntry("icon-auto-draining", "Auto mode on battery", automatic, true, drainingState),
        iconEntry("icon-auto-full", "Auto mode when full", automatic, false, fullState),
        iconEntry("icon-auto-hold", "Auto mode at the charge limit", automatic, false,
                  chargeLimitHoldState),
        iconEntry("icon-auto-nobattery", "Auto mode without a battery", automatic, false,
                  noBatteryState),
        iconEntry("icon-minimal", "Minimal mode", minimal, false, chargingState),
        iconEntry("icon-percentage", "Percentage mode", percentage, false, drainingState),
        iconEntry("icon-gauge-battery", "Battery gauge at 50 %", gaugeBattery, false,
                  [] { return withBatteryPercent(drainingState(), 50); }),
        iconEntry("icon-gauge-battery-low", "Battery gauge at 15 %", gaugeBattery, false,
                  [] { return withBatteryPercent(drainingState(), 15); }),
        iconEntry("icon-gauge-powerin", "Power-in gauge at 31 W", gaugePowerIn, false,
                  chargingState),
        iconEntry("icon-gauge-powerin-full", "Power-in gauge at 150 W", gaugePowerIn, false,
                  [] { return withPowerIn(chargingState(), 150); }),
    };
    for (auto& entry : trayIconEntries()) entries.push_back(std::move(entry));
    entries.push_back({"popover", "The popover while charging, its sections folded", 2,
                       [](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
                           // The display state and the raw reading describe the same moment, 12.6
                           // W and 64 %, and have to be changed together.
                           workspace.viewModel().displayState.set(chargingState());
                           workspace.viewModel().currentState.set(chargingReading());
                           // Must come before popoverEnvironment() below, so that the environment
                           // is made from services that already carry the gate.
                           workspace.useChargeLimitGate(ChargeGateState::charging);
                           auto window = std::make_unique<PopoverWindow>();
                           window->setContent(new PopoverContentView(workspace.popoverEnvironment()));
                           return window;
                       },
                       Appearance::dark});
    for (auto& entry : popoverOpenEntries()) entries.push_back(std::move(entry));
    // Each name is the stem of a JSON file in the chart fixture directory: "power-flow-gap"
    // becomes power-flow-gap.json.
    for (const char* fixture : {"battery-level-charging", "battery-level-discharging-gap",
                                "battery-level-forecasts", "battery-level-collecting",
                                "component-power-stacked", "component-power-outlined",
                                "component-power-compact", "component-power-isolated",
                                "component-power-popover-isolated", "power-flow-charging",
                                "power-flow-draining", "power-flow-holding", "power-flow-gap",
                                "power-flow-collecting"}) {
        entries.push_back(chartFixtureEntry(chartFixtureDirectory() / (std::string(fixture) + ".json")));
    }
    for (auto& entry : energyChartEntries()) entries.push_back(std::move(entry));
    for (auto& entry : popoverSectionEntries()) entries.push_back(std::move(entry));
    for (auto& entry : drawingWidgetEntries()) entries.push_back(std::move(entry));
    for (auto& entry : buildingBlockEntries()) entries.push_back(std::move(entry));
    for (auto& entry : chargeLimitEntries()) entries.push_back(std::move(entry));
    for (auto& entry : dashboardEntries()) entries.push_back(std::move(entry));
    for (auto& entry : dashboardWidgetEntries()) entries.push_back(std::move(entry));
    for (auto& entry : dashboardCardEntries()) entries.push_back(std::move(entry));
    for (auto& entry : settingsEntries()) entries.push_back(std::move(entry));
    for (auto& entry : mcpSetupWizardEntries()) entries.push_back(std::move(entry));
    for (auto& entry : batteryControlEntries()) entries.push_back(std::move(entry));
    for (auto& entry : advancedBatteryControlEntries()) entries.push_back(std::move(entry));
    for (auto& entry : topOffRuleEntries()) entries.push_back(std::move(entry));
    for (auto& entry : heroEntries()) entries.push_back(std::move(entry));
    for (auto& entry : batteryControlStripEntries()) entries.push_back(std::move(entry));
    for (auto& entry : liveChartEntries()) entries.push_back(std::move(entry));
    for (auto& entry : batteryHistoryEntries()) entries.push_back(std::move(entry));
    for (auto& entry : onboardingEntries()) entries.push_back(std::move(entry));
    entries.push_back({"symbols", "Every symbol of SymbolIcon", 2,
                       [](GalleryWorkspace&) -> std::unique_ptr<QWidget> {
                           return std::make_unique<SymbolSheet>();
                       }});
    return entries;
}

// Gives the widget and all its present descendants the Fusion style. Qt does not pass a widget's
// style down to its children, hence the loop; a child created after this call is not covered. The
// palette does pass down, to children that set none of their own, so setting it at the top is
// enough. setStyle() takes no ownership, which lets one static style serve every picture.
void applyAppearance(QWidget& widget, Appearance appearance) {
    // Fusion draws every standard widget from the palette alone.
    static QStyle* const style = QStyleFactory::create(QStringLiteral("Fusion"));
    widget.setStyle(style);
    for (auto* child : widget.findChildren<QWidget*>()) child->setStyle(style);
    widget.setPalette(paletteFor(appearance));
}

}  // namespace

// Members are initialised in the order the class declares them, and that order matters: the
// directory, the store inside it, the settings on the store, the borders on the settings.
// Destruction runs backwards, so the scene and view model go before the settings, and the
// temporary directory is removed last. Each workspace has its own defaults.json and cannot see
// what another one wrote.
GalleryWorkspace::GalleryWorkspace()
    : defaults_(std::make_unique<UserDefaults>(
          std::filesystem::path(dir_.path().toStdString()) / "defaults.json")),
      settings_(std::make_unique<SettingsManager>(*defaults_)),
      borders_(std::make_unique<ContainerBorderStore>(*settings_)) {
    defaults_->set(DevMode::defaultsKey, true);
    PowerViewModel::Environment environment;
    environment.mainQueue = mainQueue_;
    viewModel_ = std::make_unique<PowerViewModel>(*settings_, std::move(environment));
}

// Static because it runs as a member initialiser, before the constructor body. The fixed screen
// keeps the height offered to the popover independent of the display of the machine that renders.
PopoverServices GalleryWorkspace::defaultPopoverServices() {
    PopoverServices services;
    services.screen = std::make_shared<FixedScreenInfo>(1200.0);
    services.makeSettingsPanel = SettingsView::factory();
    return services;
}

void GalleryWorkspace::useIconSettings(MenuBarMode mode, bool colorEnabled) {
    settings_->settings.modify([&](PelmoxSettings& settings) {
        settings.menuBarMode = mode;
        settings.menuBarColorEnabled = colorEnabled;
    });
}

// Call this before popoverEnvironment(). The reader given to the services comes from the scene,
// which the workspace keeps alive; a second call replaces both. The screen and the settings panel
// factory already in the services are left as they were.
void GalleryWorkspace::useChargeLimitGate(ChargeGateState gate) {
    chargeLimit_ = std::make_unique<ChargeLimitScene>(*settings_);
    chargeLimit_->setGate(gate);
    services_.chargeGateReader = chargeLimit_->gate;
    services_.mainQueue = std::make_shared<QtMainQueue>();
}

const std::vector<GalleryEntry>& galleryEntries() {
    static const std::vector<GalleryEntry> entries = makeEntries();
    return entries;
}

// Compares the whole name, case included, and returns the first match in list order or null when
// there is none. The pointer refers into the static list, so the caller must not delete it.
const GalleryEntry* findGalleryEntry(std::string_view name) {
    for (const auto& entry : galleryEntries()) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

std::vector<Appearance> galleryAppearances(const GalleryEntry& entry) {
    if (entry.fixedAppearance) return {*entry.fixedAppearance};
    return {Appearance::light, Appearance::dark};
}

// The workspace is declared before the widget so that it is destroyed after it. `make` must return
// a widget, as the result is dereferenced unchecked.
QImage renderGalleryEntry(const GalleryEntry& entry, Appearance appearance) {
    GalleryWorkspace workspace;
    std::unique_ptr<QWidget> widget = entry.make(workspace);
    // A fixed appearance wins over the argument: the popover comes out dark even when light is
    // asked for. Styling comes before the first layout, so sizes are measured with the style that
    // is painted.
    applyAppearance(*widget, entry.fixedAppearance.value_or(appearance));
    // Shown (off screen) so that layouts and scroll areas settle as they do in the application.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->show();
    widget->adjustSize();
    // A fixed-width page whose text wraps takes the height its width needs.
    if (widget->layout() && widget->layout()->hasHeightForWidth()) {
        widget->resize(widget->width(), widget->layout()->totalHeightForWidth(widget->width()));
    }
    // Work a view queues behind its first layout (the popover measures its height so) settles too.
    for (int turn = 0; turn < 8; ++turn) QCoreApplication::sendPostedEvents();
    // Read only after the queued work has run, since that work may still resize the widget.
    const QSize points = widget->size();
    // The image is measured in pixels: the symbol sheet, 512 points wide at scale 2, becomes 1024
    // pixels wide.
    QImage image(points * entry.scale, QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so the widget goes on drawing in points and Qt scales it to the pixels.
    image.setDevicePixelRatio(entry.scale);
    // A new QImage holds undefined pixels, and the flags given to render() leave out the window
    // background, so this fill is what lies behind the view.
    image.fill(widget->palette().color(QPalette::Window));
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Uses the appearance it is given and does not look at the fixed one, so pass a value from
// galleryAppearances(): "popover" with dark gives popover-dark.png.
std::string galleryFileName(const GalleryEntry& entry, Appearance appearance) {
    return entry.name + (isDark(appearance) ? "-dark.png" : "-light.png");
}

}  // namespace pelmox::gallery
