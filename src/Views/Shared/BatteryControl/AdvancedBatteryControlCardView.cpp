/*
 * Shows either one row that offers the set-up, while the helper is off, or three sections:
 * temperature pause, scheduled top-off and recent temperature. The constructor builds these
 * widgets once; render() then fills them from the controller and runs again on each `changed`
 * signal. Input goes the other way, from sliders, tiles and buttons to the controller. The build
 * methods must run before the first render(), which uses their member pointers unchecked. The rule
 * popovers are the exception: they are made on request.
 */
#include "Views/Shared/BatteryControl/AdvancedBatteryControlCardView.h"

#include <algorithm>

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/BatteryControl/AdvancedBatteryControlCardController.h"
#include "Views/Shared/BatteryControl/AdvancedBatteryControlParts.h"
#include "Views/Shared/MetricDivider.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/FocusRing.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/TopOffRules/TopOffRulesPopover.h"

namespace pelmox {
namespace {

namespace AdvancedRules = AdvancedBatteryControlRules;
namespace Sparkline = TemperatureSparkline;

const FontSpec sectionHeaderFont{11, FontWeight::semibold, FontDesign::monospaced, false, 0.9};

// A row drawn as a faint rounded plate that is a button as a whole.
class PlateButton final : public QAbstractButton {
public:
    explicit PlateButton(QWidget* parent) : QAbstractButton(parent) {}
    // The size methods use layout() unchecked, so a layout must be installed before anything
    // measures the button; buildDisabledRow() does that right after creating it.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    // The text in the row wraps, so a narrower card needs a taller plate.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    // Draws only the plate and the focus ring; the symbols and the text are child widgets painted
    // over it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(plate, resolvedColor(SystemColors::primary(), appearanceOf(*this), 0.04));
        paintFocusRingIfFocused(painter, *this, 7);
    }
};

// Returned without a parent: the layout it is added to takes it over.
QHBoxLayout* sectionRow(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Installs the layout on `owner`, which is what lets sliderRow() find the parent for its widgets
// through the column.
QVBoxLayout* sectionColumn(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

TokenLabel* sectionText(QWidget* parent, const FontSpec& font, double opacity, const Color& color = SystemColors::primary()) {
    auto* label = new TokenLabel(color, parent);
    label->setOpacity(opacity);
    // Keeps markup characters in a text literal instead of having them read as rich text.
    label->setTextFormat(Qt::PlainText);
    setScaledFont(*label, font);
    return label;
}

// A section's header: its symbol, its capitalised title and what sits at the right end.
QHBoxLayout* sectionHeader(QWidget* parent, SymbolView* symbol, const char* title) {
    auto* layout = sectionRow(8);
    // Callers pass a symbol created without a parent; from here on the section owns it.
    symbol->setParent(parent);
    layout->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* label = sectionText(parent, sectionHeaderFont, 0.55);
    label->setText(QString::fromUtf8(title));
    layout->addWidget(label, 0, Qt::AlignVCenter);
    // The stretch pushes whatever a caller adds afterwards, such as the chip or the edit button,
    // to the right end.
    layout->addStretch(1);
    return layout;
}

QWidget* sectionDivider(QWidget* parent) {
    auto* line = new MetricDivider(parent);
    auto* effect = new QGraphicsOpacityEffect(line);
    effect->setOpacity(0.4);
    line->setGraphicsEffect(effect);
    return line;
}

}  // namespace

AdvancedBatteryControlCardView::AdvancedBatteryControlCardView(
    std::shared_ptr<AdvancedBatteryControlCardController> controller, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)) {
    setObjectName(QStringLiteral("AdvancedBatteryControlCard"));
    auto* content = sectionColumn(this, 12);
    content->setContentsMargins(0, 6, 0, 6);
    buildDisabledRow(*content);
    // Must exist before the three build calls below, which create their sections as its children.
    sections_ = new QWidget(this);
    auto* sections = sectionColumn(sections_, 12);
    sections->addWidget(buildTemperaturePause());
    sections->addWidget(sectionDivider(sections_));
    sections->addWidget(buildScheduledTopOff());
    sections->addWidget(sectionDivider(sections_));
    sections->addWidget(buildRecentTemperature());
    content->addWidget(sections_);
    content->addStretch(1);
    // Fills the card once by hand, since the subscription below brings only later changes.
    render();
    changed_ = controller_->changed.connect([this] { render(); });
}

// Drops the subscription first, while the widgets and members that render() touches still exist.
AdvancedBatteryControlCardView::~AdvancedBatteryControlCardView() { changed_.reset(); }

void AdvancedBatteryControlCardView::buildDisabledRow(QVBoxLayout& content) {
    disabledRow_ = new PlateButton(this);
    auto* layout = new QHBoxLayout(disabledRow_);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addWidget(new SymbolView("exclamationmark.shield", {12, FontWeight::semibold}, SystemColors::primary(), 0.5,
                                     disabledRow_),
                      0, Qt::AlignVCenter);
    disabledText_ = sectionText(disabledRow_, {11}, 0.55);
    disabledText_->setWordWrap(true);
    layout->addWidget(disabledText_, 1);
    disabledWand_ = new SymbolView("wand.and.stars", {11}, ThemeColors::teal(), 1, disabledRow_);
    layout->addWidget(disabledWand_, 0, Qt::AlignVCenter);
    // render() disables the row while battery control is unavailable, so a click reaches the
    // set-up only when it can be offered.
    QObject::connect(disabledRow_, &QAbstractButton::clicked, this, [this] { controller_->launchSetup(); });
    content.addWidget(disabledRow_);
}

// Adds a name, a value label and a slider to `column` and returns the two parts that change later.
// `store` is the controller's setter for this setting, so one builder serves the threshold, the
// hysteresis and the sailing band. The value label stays empty until showSetting() fills it.
AdvancedBatteryControlCardView::SliderRow AdvancedBatteryControlCardView::sliderRow(
    QVBoxLayout& column, const char* label, int lowest, int highest,
    void (AdvancedBatteryControlCardController::*store)(double)) {
    // The column must already be installed on a widget, because the labels and the slider take
    // their parent from it.
    QWidget* parent = column.parentWidget();
    auto* rows = new QVBoxLayout;
    rows->setSpacing(2);
    auto* top = sectionRow(6);
    auto* name = sectionText(parent, {11}, 0.7);
    name->setText(QString::fromUtf8(label));
    top->addWidget(name);
    top->addStretch(1);
    SliderRow made;
    made.value = sectionText(parent, {11, FontWeight::semibold, FontDesign::monospaced}, 0.85);
    top->addWidget(made.value);
    rows->addLayout(top);
    made.slider = new QSlider(Qt::Horizontal, parent);
    made.slider->setRange(lowest, highest);
    made.slider->setSingleStep(1);
    // Qt's default page step of 10 would cross most of a range such as 32 to 45 in one go.
    made.slider->setPageStep(1);
    made.slider->setAttribute(Qt::WA_MacSmallSize);
    made.slider->setAccessibleName(QString::fromUtf8(label));
    // Connected only after setRange(): a new slider stands at 0, so the range 32 to 45 moves it to
    // 32, and with the connection in place that move would overwrite the setting.
    QObject::connect(made.slider, &QSlider::valueChanged, this,
                     [this, store](int value) { ((*controller_).*store)(value); });
    rows->addWidget(made.slider);
    column.addLayout(rows);
    return made;
}

QWidget* AdvancedBatteryControlCardView::buildTemperaturePause() {
    auto* section = new QWidget(sections_);
    auto* rows = sectionColumn(section, 8);
    pauseSymbol_ = new SymbolView("thermometer.medium", {13, FontWeight::semibold}, ThemeColors::orange());
    auto* top = sectionHeader(section, pauseSymbol_, "TEMPERATURE PAUSE");
    chip_ = new TemperatureStatusChip(section);
    top->addWidget(chip_, 0, Qt::AlignVCenter);
    rows->addLayout(top);
    auto* reading = sectionRow(6);
    reading_ = sectionText(section, {22, FontWeight::semibold, FontDesign::monospaced}, 1);
    reading->addWidget(reading_, 0, Qt::AlignBottom);
    resume_ = sectionText(section, {11, FontWeight::regular, FontDesign::standard, true}, 0.5);
    reading->addWidget(resume_, 0, Qt::AlignBottom);
    reading->addStretch(1);
    rows->addLayout(reading);
    bar_ = new TemperatureGradientBar(section);
    rows->addWidget(bar_);
    threshold_ = sliderRow(*rows, "Pause at", 32, 45, &AdvancedBatteryControlCardController::setThreshold);
    // The hysteresis is subtracted from the threshold to get the resume temperature. Its minimum
    // of 1 keeps that below the pause point: at a threshold of 45 the resume temperature lies
    // between 35 and 44.
    hysteresis_ = sliderRow(*rows, "Hysteresis", 1, 10, &AdvancedBatteryControlCardController::setHysteresis);
    return section;
}

QWidget* AdvancedBatteryControlCardView::buildScheduledTopOff() {
    auto* section = new QWidget(sections_);
    auto* rows = sectionColumn(section, 8);
    auto* top = sectionHeader(section, new SymbolView("calendar.badge.clock", {13, FontWeight::semibold}, ThemeColors::teal()),
                       "SCHEDULED TOP-OFF");
    editRules_ = new ActionButton(tr("Edit rules"), ActionButton::Style::borderless, section);
    setScaledFont(*editRules_, {11});
    editRules_->setToolTip(tr("Opens Settings → Battery Control where the rule editor lives."));
    QObject::connect(editRules_, &QAbstractButton::clicked, this, [this] { controller_->openBatteryControlSettings(); });
    top->addWidget(editRules_, 0, Qt::AlignVCenter);
    rows->addLayout(top);
    sailingBand_ = sliderRow(*rows, "Sailing band", 1, 20, &AdvancedBatteryControlCardController::setSailingBand);
    auto* tiles = sectionRow(8);
    calendarTile_ = new TriggerTileButton(section);
    geofenceTile_ = new TriggerTileButton(section);
    manualTile_ = new TriggerTileButton(section);
    QObject::connect(calendarTile_, &QAbstractButton::clicked, this,
                     [this] { showRulesPopover(TopOffRule::Kind::calendar); });
    QObject::connect(geofenceTile_, &QAbstractButton::clicked, this,
                     [this] { showRulesPopover(TopOffRule::Kind::geofence); });
    // Unlike the other two tiles, this one acts at once and opens no popover.
    QObject::connect(manualTile_, &QAbstractButton::clicked, this, [this] { controller_->invokeManualTopUp(); });
    // Equal stretch factors share the spare width evenly among the three tiles.
    for (auto* tile : {calendarTile_, geofenceTile_, manualTile_}) tiles->addWidget(tile, 1);
    rows->addLayout(tiles);
    return section;
}

QWidget* AdvancedBatteryControlCardView::buildRecentTemperature() {
    auto* section = new QWidget(sections_);
    auto* rows = sectionColumn(section, 6);
    auto* top = sectionHeader(section,
                       new SymbolView("chart.line.uptrend.xyaxis", {13, FontWeight::semibold}, ThemeColors::orange()),
                       "RECENT TEMPERATURE");
    scale_ = sectionText(section, {10, FontWeight::semibold, FontDesign::monospaced, false, 0.5}, 0.5);
    top->addWidget(scale_, 0, Qt::AlignVCenter);
    rows->addLayout(top);
    placeholder_ = sectionText(section, {11}, 0.45);
    placeholder_->setText(tr("Collecting data…"));
    placeholder_->setAlignment(Qt::AlignCenter);
    // Matches the chart's fixed height, so the card does not jump when the chart replaces the
    // placeholder.
    placeholder_->setMinimumHeight(64);
    rows->addWidget(placeholder_);
    chart_ = new QWidget(section);
    chart_->setFixedHeight(64);
    chart_->setAccessibleName(tr("Recent battery temperature"));
    auto* chartRow = new QHBoxLayout(chart_);
    chartRow->setContentsMargins(0, 0, 0, 0);
    chartRow->setSpacing(8);
    sparkline_ = new TemperatureSparklineCanvas(chart_);
    chartRow->addWidget(sparkline_, 1);
    sparklineValue_ = sectionText(chart_, {13, FontWeight::semibold, FontDesign::monospaced}, 1);
    // The value keeps the width of its text, and the sparkline takes the rest of the row.
    sparklineValue_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    chartRow->addWidget(sparklineValue_, 0, Qt::AlignVCenter);
    rows->addWidget(chart_);
    return section;
}

// Opens the rule list for `kind` at its tile. A popover still open is closed first, so at most one
// is up. Any kind other than calendar is treated as geofence.
void AdvancedBatteryControlCardView::showRulesPopover(TopOffRule::Kind kind) {
    if (rulesPopover_) rulesPopover_->close();
    QWidget* tile = kind == TopOffRule::Kind::calendar ? static_cast<QWidget*>(calendarTile_) : geofenceTile_;
    // Closes whichever popover `rulesPopover_` holds at the time of the call, as the new one does
    // not exist yet when it receives this callback.
    auto dismiss = [this] {
        if (rulesPopover_) rulesPopover_->close();
    };
    TopOffRulesPopover* popover = nullptr;
    if (kind == TopOffRule::Kind::calendar) {
        popover = new CalendarRulesPopover(controller_->topOffRules(), dismiss, controller_->ruleSheetEnvironment(), this);
    } else {
        popover = new GeofenceRulesPopover(controller_->topOffRules(), dismiss, controller_->ruleSheetEnvironment(), this);
    }
    // Qt::Popup turns the child into a window of its own that a click outside closes. With
    // WA_DeleteOnClose, closing also destroys it, so each request builds a new one.
    popover->setWindowFlags(Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // The placement below works with the popover's width and height, so it has to take its final
    // size first.
    popover->adjustSize();
    // Under the tile, centred on it; above it where the screen ends first, and always on screen.
    const QPoint below = tile->mapToGlobal(QPoint(tile->width() / 2, tile->height() + 4));
    const QPoint above = tile->mapToGlobal(QPoint(tile->width() / 2, -4));
    const QScreen* screen = tile->screen();
    // Without a screen the area is the popover's own size placed at `below`, so the clamps put its
    // left edge at the tile's centre.
    const QRect available = screen ? screen->availableGeometry() : QRect(below, popover->size());
    QPoint where(below.x() - popover->width() / 2, below.y());
    // QRect::bottom() is the last row inside, hence the + 1. On a screen area 900 high from 0, a
    // tile at y 700 and 60 high puts a popover 300 high at 764; its end at 1064 exceeds 900, so it
    // moves to 696 - 300 = 396.
    if (where.y() + popover->height() > available.bottom() + 1) where.setY(above.y() - popover->height());
    where.setX(std::clamp(where.x(), available.left(), std::max(available.left(), available.right() + 1 - popover->width())));
    where.setY(std::clamp(where.y(), available.top(), std::max(available.top(), available.bottom() + 1 - popover->height())));
    // In both clamps the inner std::max keeps the upper bound from falling below the lower one,
    // which std::clamp requires. A popover larger than the screen area therefore starts at its
    // left or top edge.
    popover->move(where);
    // Stored before show(), so `dismiss` already finds this popover once the user can act on it.
    rulesPopover_ = popover;
    popover->show();
    popover->setFocus();
}

// Switches between the set-up row and the sections, then refills whichever is shown. It may run at
// any time after construction and reads everything afresh from the controller.
void AdvancedBatteryControlCardView::render() {
    const bool enabled = controller_->helperEnabled();
    sections_->setVisible(enabled);
    disabledRow_->setVisible(!enabled);
    // The hidden sections keep their last contents; the call that shows them again also refills
    // them.
    if (!enabled) {
        const bool available = controller_->batteryControlAvailable();
        disabledText_->setText(qtext(AdvancedRules::helperDisabledText(available)));
        disabledRow_->setToolTip(qtext(AdvancedRules::helperDisabledHelp(available)));
        // The button has no title of its own, so the visible sentence becomes its accessible name.
        disabledRow_->setAccessibleName(disabledText_->text());
        disabledRow_->setEnabled(available);
        disabledWand_->setVisible(available);
        return;
    }
    renderTemperaturePause();
    renderScheduledTopOff();
    renderRecentTemperature();
}

namespace {

void showSetting(QSlider& slider, TokenLabel& value, std::int64_t stored, const std::string& unit,
                 const std::string& spoken) {
    // Without the blocker, setValue() would send the value back to the controller's setter. It
    // also matters for a value outside the range: a stored 50 puts the threshold slider at 45, and
    // that 45 must not replace the setting, while the label still shows the stored number.
    const QSignalBlocker quiet(slider);
    slider.setValue(static_cast<int>(stored));
    slider.setAccessibleDescription(qtext(spoken));
    value.setText(qtext(AdvancedRules::sliderValueText(stored, unit)));
}

}  // namespace

void AdvancedBatteryControlCardView::renderTemperaturePause() {
    // One result feeds the symbol, chip, reading and bar, so these describe the same moment.
    const AdvancedRules::TemperaturePause pause = controller_->temperaturePause();
    pauseSymbol_->setSymbol(pause.symbol, pause.symbolColor);
    chip_->setChip(pause.chipText, pause.chipTint, pause.chipFilled);
    reading_->setText(qtext(pause.readingText));
    reading_->setColor(pause.readingColor);
    resume_->setText(qtext(pause.resumeText));
    bar_->setFraction(pause.fraction);
    showSetting(*threshold_.slider, *threshold_.value, controller_->threshold(), "°C", pause.thresholdAccessibleValue);
    showSetting(*hysteresis_.slider, *hysteresis_.value, controller_->hysteresis(), "°C",
                pause.hysteresisAccessibleValue);
}

void AdvancedBatteryControlCardView::renderScheduledTopOff() {
    const std::int64_t band = controller_->sailingBand();
    // The spoken text spells the unit out: a band of 5 is described as "5 percent".
    showSetting(*sailingBand_.slider, *sailingBand_.value, band, "%", std::to_string(band) + " percent");
    calendarTile_->setTile(controller_->calendarTile());
    geofenceTile_->setTile(controller_->geofenceTile());
    manualTile_->setTile(controller_->manualTile());
}

void AdvancedBatteryControlCardView::renderRecentTemperature() {
    scale_->setText(qtext(controller_->timeScaleLabel()));
    auto samples = controller_->temperatureSamples();
    // A line needs two points. Returning early below also means that the sparkline helpers are not
    // called with an empty list.
    const bool charted = samples.size() >= 2;
    placeholder_->setVisible(!charted);
    chart_->setVisible(charted);
    if (!charted) return;
    const double thresholdC = static_cast<double>(controller_->threshold());
    // With a threshold of 40 and a hysteresis of 5 this is 35. The value label and the chart get
    // the same two limits, so their colours rest on the same basis.
    const double resumeC = thresholdC - static_cast<double>(controller_->hysteresis());
    const double current = Sparkline::current(samples);
    chart_->setAccessibleDescription(qtext(AdvancedRules::sparklineAccessibility(samples)));
    sparklineValue_->setText(qtext(Sparkline::degreeText(current)));
    sparklineValue_->setColor(Sparkline::lineColor(current, thresholdC, resumeC));
    // Has to come last: it moves `samples` away, and the description and the current value above
    // still read them.
    sparkline_->setChart(std::move(samples), thresholdC, resumeC, controller_->textScaleMultiplier());
}

}  // namespace pelmox
