/*
 * Builds the battery control strip and keeps its widgets in step with a controller that holds the
 * state. Gauge callbacks, new inputs and show or hide events go to the controller. Its changed
 * signal leads back to render, which reads the state and layout afresh and updates the banner,
 * gauge, readouts and rows. The widgets decide nothing themselves, so a new display rule belongs
 * in the controller or its layout, with render applying it.
 */
#include "Views/BatteryControl/BatteryControlCardExtension.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Views/BatteryControl/BatteryControlModeBanner.h"
#include "Views/BatteryControl/BatteryControlNoticeRow.h"
#include "Views/BatteryControl/ChargeLimitGauge.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/AccessibleAnnouncer.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

namespace Rules = BatteryControlStripRules;

constexpr int stripSpacing = 8;
constexpr int stripTopPadding = 4;
constexpr int stripActionRowTopPadding = 14;

// The gauge's own "current charge": the system's percent first.
std::optional<int> gaugePercent(const BatteryControlStripInputs& inputs) {
    // With 80 from macOS and 79 as the current capacity the gauge shows 80; without the macOS
    // value it shows 79.
    if (inputs.macOSPercent) return inputs.macOSPercent;
    if (inputs.currentCapacity) return inputs.currentCapacity;
    return inputs.pelmoxPercent;
}

}  // namespace

BatteryControlCardExtension::BatteryControlCardExtension(BatteryControlStripController::Sources sources,
                                                         std::function<void()> onChargeLimitCommit, QWidget* parent)
    : BatteryControlStrip(parent) {
    setObjectName(QStringLiteral("BatteryControlStrip"));
    // The announcer needs this widget, so it is filled in here, before the sources are moved into
    // the controller.
    sources.announcer = std::make_shared<AccessibleAnnouncer>(*this);
    controller_ = std::make_unique<BatteryControlStripController>(std::move(sources), std::move(onChargeLimitCommit));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, stripTopPadding, 0, 0);
    stack->setSpacing(stripSpacing);
    banner_ = new BatteryControlModeBanner(this);
    stack->addWidget(banner_);
    stack->addWidget(buildSliderRow());
    stack->addWidget(buildActionRow());
    errorRow_ = new BatteryControlNoticeRow(BatteryControlNoticeRow::errorTints(), this);
    stack->addWidget(errorRow_);
    // The first drawing comes after all rows are built, because render uses their pointers without
    // a null check. It also fills the strip before any change is signalled.
    render();
    changed_ = controller_->changed.connect([this] { render(); });
}

// The connection goes first, so a change signalled by disappeared() no longer draws into a widget
// being destroyed. The call is needed here because a hide during the base destructor does not
// reach this class's hideEvent. A strip hidden earlier has then called disappeared() twice.
BatteryControlCardExtension::~BatteryControlCardExtension() {
    changed_.reset();
    // Leaving for good is leaving the screen: a limit still waiting is sent now.
    controller_->disappeared();
}

QWidget* BatteryControlCardExtension::buildSliderRow() {
    auto* row = new QWidget(this);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    gauge_ = new ChargeLimitGauge(row);
    // While the limit moves, the value is stored first and the commit is scheduled after it, so
    // the delayed commit has the new value to send. onCommit below commits without that delay.
    gauge_->onChange = [this] {
        controller_->setSliderValueFromGauge(gauge_->limit());
        controller_->scheduleDebouncedCommit();
    };
    gauge_->onCommit = [this] { controller_->commitSliderValue(); };
    gauge_->onInteractingChanged = [this](bool interacting) { controller_->setGaugeInteracting(interacting); };
    column->addWidget(gauge_);

    auto* readout = new QVBoxLayout;
    readout->setSpacing(2);
    auto* ceilingRow = new QHBoxLayout;
    ceilingRow->setSpacing(6);
    ceiling_ = new TokenLabel(SystemColors::primary(), row);
    ceiling_->setOpacity(0.55);
    setScaledFont(*ceiling_, {11, FontWeight::regular, FontDesign::monospaced});
    ceilingRow->addWidget(ceiling_);
    ceilingRow->addStretch(1);
    readout->addLayout(ceilingRow);
    sailingBand_ = new TokenLabel(SystemColors::primary(), row);
    sailingBand_->setOpacity(0.5);
    sailingBand_->setWordWrap(true);
    setScaledFont(*sailingBand_, {11});
    readout->addWidget(sailingBand_);
    column->addLayout(readout);
    return row;
}

QWidget* BatteryControlCardExtension::buildActionRow() {
    // The row and its layout are kept as members because render decides by the number of items
    // whether the row shows.
    actionRow_ = new QWidget(this);
    actionButtons_ = new QHBoxLayout(actionRow_);
    actionButtons_->setContentsMargins(0, stripActionRowTopPadding, 0, 0);
    actionButtons_->setSpacing(stripSpacing);
    return actionRow_;
}

void BatteryControlCardExtension::setInputs(const BatteryControlStripInputs& inputs) { controller_->setInputs(inputs); }

void BatteryControlCardExtension::showEvent(QShowEvent* event) {
    // Showing and hiding come in pairs with appeared() and disappeared(), and the controller hears
    // of each before the base class handles the event.
    controller_->appeared();
    BatteryControlStrip::showEvent(event);
}

void BatteryControlCardExtension::hideEvent(QHideEvent* event) {
    controller_->disappeared();
    BatteryControlStrip::hideEvent(event);
}

void BatteryControlCardExtension::render() {
    const BatteryControlStripController& controller = *controller_;
    const BatteryControlStripState& state = controller.state();
    const BatteryControlStripLayout layout = controller.layout();

    banner_->setVisible(layout.showsModeBanner);
    if (layout.showsModeBanner) banner_->setMode(controller.currentMode());

    gauge_->setCurrentPercent(gaugePercent(controller.inputs()));
    // A change made on the gauge can come back here through the controller's signal. When the
    // values already agree, the gauge is left alone.
    if (gauge_->limit() != state.sliderValue) gauge_->setLimit(state.sliderValue);
    // Until the helper's state has loaded, the gauge is told that it is not ready, though it
    // already has a limit and a percent.
    gauge_->setReady(state.hasLoadedHelperState);
    const auto ceiling = controller.chargeCeilingText();
    ceiling_->setText(ceiling ? qtext(*ceiling) : QString());
    ceiling_->setVisible(ceiling.has_value());
    const auto resume = controller.sailingBandResumePercent();
    sailingBand_->setVisible(resume.has_value());
    // The visible and the spoken text come from the same percent and are set together. With no
    // percent both keep their old values while the label is hidden.
    if (resume) {
        sailingBand_->setText(qtext(Rules::sailingBandText(*resume)));
        sailingBand_->setAccessibleName(qtext(Rules::sailingBandAccessibleText(*resume)));
    }

    // An empty row would still take up its top padding of 14, so it is hidden while it holds no
    // items.
    actionRow_->setVisible(actionButtons_->count() > 0);
    errorRow_->setVisible(layout.errorRow.has_value());
    if (layout.errorRow) errorRow_->setText(*layout.errorRow);
}

BatteryControlStripFactory makeBatteryControlStripFactory(BatteryControlStripController::Sources sources) {
    // The sources are captured by value and copied for each strip, since the constructor puts its
    // own announcer into them. One factory can therefore make several strips without mixing their
    // announcers.
    return [sources = std::move(sources)](std::function<void()> onChargeLimitCommit) -> BatteryControlStrip* {
        return new BatteryControlCardExtension(sources, std::move(onChargeLimitCommit));
    };
}

}  // namespace pelmox
