/*
 * Builds a column of battery-control rows and keeps it in step with a controller. Input goes one
 * way: gauge and pill callbacks, new inputs and show or hide events are passed to the controller.
 * Output comes back through its changed signal, which runs render over all the rows. The strip
 * keeps no copy of the state, so anything to be shown has to come from the controller. Destruction
 * has its own order: first the subscription ends, then the controller is told that the strip is
 * gone.
 */
#include "Views/Shared/BatteryControl/BatteryControlCardExtension.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Views/Shared/BatteryControl/BatteryControlModeBanner.h"
#include "Views/Shared/BatteryControl/BatteryControlNoticeRow.h"
#include "Views/Shared/BatteryControl/BatteryControlStripRows.h"
#include "Views/Shared/BatteryControl/HelperPermissionSheet.h"
#include "Views/Shared/BatteryControl/ChargeLimitGauge.h"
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
    // The first value present wins: with no macOSPercent and a currentCapacity of 79, the gauge
    // gets 79 whatever pelmoxPercent says.
    if (inputs.macOSPercent) return inputs.macOSPercent;
    if (inputs.currentCapacity) return inputs.currentCapacity;
    return inputs.pelmoxPercent;
}

}  // namespace

BatteryControlCardExtension::BatteryControlCardExtension(BatteryControlStripController::Sources sources,
                                                         std::function<void()> onChargeLimitCommit, QWidget* parent)
    : BatteryControlStrip(parent) {
    setObjectName(QStringLiteral("BatteryControlStrip"));
    // Replaces whatever announcer the caller passed, since it is tied to this very widget. It must
    // be set before sources is moved into the controller.
    sources.announcer = std::make_shared<AccessibleAnnouncer>(*this);
    controller_ = std::make_unique<BatteryControlStripController>(std::move(sources), std::move(onChargeLimitCommit));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, stripTopPadding, 0, 0);
    stack->setSpacing(stripSpacing);
    banner_ = new BatteryControlModeBanner(this);
    stack->addWidget(banner_);
    stack->addWidget(buildSliderRow());
    actionRow_ = new BatteryControlActionRow(stripActionRowTopPadding, this);
    actionRow_->onForceDischarge = [this] { controller_->invokeForceDischarge(); };
    actionRow_->onTopUp = [this] { controller_->performTopUpAction(); };
    stack->addWidget(actionRow_);
    clamshellRow_ = new BatteryControlNoticeRow(BatteryControlNoticeRow::clamshellTints(), this);
    // This text never changes, so it is set once here and render only shows or hides the row. The
    // heat pause row works the same way.
    clamshellRow_->setText(BatteryControlStripActions::clamshellNotice);
    stack->addWidget(clamshellRow_);
    dischargeStatus_ = new DischargeStatusRow(this);
    stack->addWidget(dischargeStatus_);
    abortRow_ = new BatteryControlNoticeRow(BatteryControlNoticeRow::abortTints(), this);
    stack->addWidget(abortRow_);
    errorRow_ = new BatteryControlNoticeRow(BatteryControlNoticeRow::errorTints(), this);
    stack->addWidget(errorRow_);
    warningRow_ = new BatteryControlNoticeRow(BatteryControlNoticeRow::warningTints(), this);
    stack->addWidget(warningRow_);
    heatPauseRow_ = new BatteryControlNoticeRow(BatteryControlNoticeRow::heatPauseTints(), this);
    heatPauseRow_->setText(Rules::heatPauseNotice);
    stack->addWidget(heatPauseRow_);
    blockedRow_ = new BatteryControlNoticeRow(BatteryControlNoticeRow::blockedTints(), this);
    stack->addWidget(blockedRow_);
    estimateRow_ = new BatteryControlEstimateRow(this);
    stack->addWidget(estimateRow_);
    // Comes after all rows exist, because render uses their pointers unchecked. The signal is
    // connected afterwards, so the first state has to be drawn by this direct call.
    render();
    changed_ = controller_->changed.connect([this] { render(); });
}

BatteryControlCardExtension::~BatteryControlCardExtension() {
    // Ends the subscription first, so that a change signalled during disappeared() cannot call
    // render on a strip being destroyed.
    changed_.reset();
    // Leaving for good is leaving the screen: a limit still waiting is sent now.
    controller_->disappeared();
}

// Creates the gauge with its readout and wires its callbacks. The row is parented to the strip;
// the caller places it in the layout.
QWidget* BatteryControlCardExtension::buildSliderRow() {
    auto* row = new QWidget(this);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    gauge_ = new ChargeLimitGauge(row);
    // While the value moves, it is stored first and then a debounced commit is requested; onCommit
    // below asks for the commit without the debounce.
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

// Nothing is drawn from here: the rows follow when the controller signals a change.
void BatteryControlCardExtension::setInputs(const BatteryControlStripInputs& inputs) { controller_->setInputs(inputs); }

// Qt also sends show and hide events when the window is restored or minimized, so these calls can
// come many times in a strip's life. As the destructor calls disappeared() too, the controller can
// hear it twice in a row.
void BatteryControlCardExtension::showEvent(QShowEvent* event) {
    controller_->appeared();
    BatteryControlStrip::showEvent(event);
}

void BatteryControlCardExtension::hideEvent(QHideEvent* event) {
    controller_->disappeared();
    BatteryControlStrip::hideEvent(event);
}

// Applies the complete state on each call instead of tracking what changed. Optional values drive
// the visibility of their rows and are read only when present; a hidden row keeps its old text
// until it is shown again.
void BatteryControlCardExtension::render() {
    const BatteryControlStripController& controller = *controller_;
    const BatteryControlStripState& state = controller.state();
    const BatteryControlStripLayout layout = controller.layout();

    banner_->setVisible(layout.showsModeBanner);
    if (layout.showsModeBanner) banner_->setMode(controller.currentMode());

    gauge_->setCurrentPercent(gaugePercent(controller.inputs()));
    // The gauge is often the source of this value: its change goes to the controller and can come
    // back here as a render. Comparing first avoids writing the same limit back into it during a
    // drag.
    if (gauge_->limit() != state.sliderValue) gauge_->setLimit(state.sliderValue);
    gauge_->setReady(state.hasLoadedHelperState);
    gauge_->setLimitSet(state.hasLimit);
    gauge_->setLocked(controller.blockedReason().has_value());
    const auto ceiling = controller.chargeCeilingText();
    ceiling_->setText(ceiling ? qtext(*ceiling) : QString());
    ceiling_->setVisible(ceiling.has_value());
    const auto resume = controller.sailingBandResumePercent();
    sailingBand_->setVisible(resume.has_value());
    // The visible text and the spoken one are worded separately, so both have to be updated
    // together.
    if (resume) {
        sailingBand_->setText(qtext(Rules::sailingBandText(*resume)));
        sailingBand_->setAccessibleName(qtext(Rules::sailingBandAccessibleText(*resume)));
    }

    actionRow_->setCompact(controller.inputs().isCompact);
    actionRow_->set(controller.forceDischargePill(), controller.topUpPill());
    clamshellRow_->setVisible(layout.showsClamshellNotice);
    dischargeStatus_->setVisible(layout.dischargeStatusLimit.has_value());
    if (layout.dischargeStatusLimit) {
        dischargeStatus_->set(*layout.dischargeStatusLimit, controller.displayPercent(), controller.inputs().currentDrawW);
    }
    abortRow_->setVisible(layout.abortBanner.has_value());
    if (layout.abortBanner) abortRow_->setText(*layout.abortBanner);
    errorRow_->setVisible(layout.errorRow.has_value());
    if (layout.errorRow) errorRow_->setText(*layout.errorRow);
    warningRow_->setVisible(layout.writeWarning.has_value());
    if (layout.writeWarning) warningRow_->setText(*layout.writeWarning);
    heatPauseRow_->setVisible(layout.showsHeatPause);
    blockedRow_->setVisible(layout.blockedNotice.has_value());
    if (layout.blockedNotice) blockedRow_->setText(*layout.blockedNotice);
    estimateRow_->setVisible(layout.estimate.has_value());
    if (layout.estimate) estimateRow_->set(*layout.estimate);
    // Runs on each render, so the question follows the controller's state like the rows do.
    presentPreflight();
}

HelperPermissionSheet* BatteryControlCardExtension::preflightDialog() const { return preflight_.data(); }

// Hands over the wanted state, a payload or nothing, together with preflight_, the pointer to the
// current sheet. Either answer goes back to the controller and does not touch the rows directly.
void BatteryControlCardExtension::presentPreflight() {
    const auto payload = controller_->state().permissionPayload;
    HelperPermissionSheet::present(
        preflight_, payload ? std::optional(HelperPermissionPayload::discharge(*payload)) : std::nullopt,
        [this] { controller_->confirmPreflight(); }, [this] { controller_->cancelPreflight(); }, this);
}

BatteryControlStripFactory makeBatteryControlStripFactory(BatteryControlStripController::Sources sources) {
    // The lambda is not mutable, so its captured sources are const and get copied for each strip;
    // the factory can be called repeatedly. The new strip has no parent, so the caller must take
    // ownership of it.
    return [sources = std::move(sources)](std::function<void()> onChargeLimitCommit) -> BatteryControlStrip* {
        return new BatteryControlCardExtension(sources, std::move(onChargeLimitCommit));
    };
}

}  // namespace pelmox
