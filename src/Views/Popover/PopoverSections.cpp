/*
 * Builds the widgets of the popover's collapsible sections, head blocks and settings panel, all
 * fed from one PopoverSectionContext. The two switches map a section or block to the function that
 * makes it: for sections they return makers to be run later, for head blocks the finished widget.
 * A section's widget registers its update through follow(), which runs it at once and again on
 * each emission of refreshed. Updates read the display state and the shared PopoverState afresh
 * instead of keeping their own copy of the context's data. The makers and updates hold the context
 * by reference, so it has to outlive them.
 */
#include "Views/Popover/PopoverSections.h"

#include <QObject>
#include <QVBoxLayout>
#include <QWidget>

#include "ViewModels/Popover/PopoverTopology.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Shared/CellHealthView.h"
#include "Views/Popover/ChargeLimitPopoverSection.h"
#include "Views/Popover/PopoverEnergySections.h"
#include "Views/Popover/PopoverFactSections.h"
#include "Views/Popover/PopoverLiveSections.h"
#include "Views/Popover/PopoverPowerSections.h"
#include "Views/Popover/PopoverTrendSections.h"
#include "Views/Shared/SessionsView.h"
#include "ViewModels/Settings/SettingsPanelServices.h"

// How to add a section or a head block: write its widget (it gets the context: the
// environment with the view model, the settings and the services, the popover's own state, and
// follow() for the refresh), then return a maker for it from the switch below. The section
// plan (ViewModels/PopoverSectionPlan) already knows every section's title, order and
// condition; a section appears as soon as its maker is not empty.

namespace pelmox {
namespace {

// Holds a follower's connection for as long as its owner widget lives.
class RefreshFollower final : public QObject {
  public:
    // Being a QObject child of the owner ties the two lifetimes together: Qt deletes this object
    // with the owner, and the subscription goes with it, so no caller has to disconnect.
    RefreshFollower(QObject* owner, Subscription subscription)
        : QObject(owner), subscription_(std::move(subscription)) {}

  private:
    Subscription subscription_;
};

// Lists the recorded sessions and hands them to the view only when they differ from those last
// shown, since a refresh may come from a change that has nothing to do with sessions.
QWidget* recentSessions(PopoverSectionContext& context) {
    auto* view = new SessionsView;
    // Kept behind a shared pointer because the update has to remember the list between calls, and
    // a lambda that is not mutable can change what the pointer refers to but not its own captures.
    auto shown = std::make_shared<std::vector<SessionRecord>>();
    context.follow(*view, [view, shown, &context] {
        auto sessions = context.displayState().sessions;
        // The remembered list starts empty, so with no sessions even the first call returns here
        // and the view stays as it was constructed.
        if (sessions == *shown) return;
        *shown = std::move(sessions);
        view->setSessions(*shown);
    });
    return view;
}

// The pack's cells, in the section's padded stack.
QWidget* cellHealth(PopoverSectionContext& context) {
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(2);
    auto* view = new CellHealthView(section);
    layout->addWidget(view);
    // The follower belongs to the inner view, the widget it updates. The view is a child of the
    // section, so deleting the section ends the updates too.
    context.follow(*view, [view, &context] {
        // One copy of the state serves both the test and the read of diagnostics.
        const DisplayState ds = context.displayState();
        // Without diagnostics the view is given no value, which replaces figures from an earlier
        // refresh.
        view->setCellHealth(ds.diagnostics ? ds.diagnostics->cellHealth : std::nullopt);
    });
    return section;
}

}  // namespace

PopoverSectionContext::PopoverSectionContext(const PopoverEnvironment& environment,
                                             PopoverState& state,
                                             std::function<void()> requestRefresh)
    : environment(environment), state(state), requestRefresh_(std::move(requestRefresh)) {}

// Returns the state by value, so a caller's copy stays as it is when the view model publishes a
// new one.
DisplayState PopoverSectionContext::displayState() const {
    return environment.viewModel.displayState.get();
}

// The tree and its key live in the shared PopoverState, so all callers use one cached copy. The
// returned reference points into that cache: use it at once and don't keep it across a later call,
// which may rebuild the tree.
const DeviceTopology& PopoverSectionContext::popoverTopology() {
    const PopoverServices& services = environment.services;
    // The macModel service may be unset, and the model is then passed as unknown. This call has to
    // come before the dereference below, because the cached tree is empty until the first build.
    PopoverTopology::rebuildIfNeeded(state.cachedPopoverTopology, state.cachedPopoverTopologyKey,
                                     displayState(), services.macModel ? services.macModel() : MacModel::unknown,
                                     services.bluetoothBatteries);
    return *state.cachedPopoverTopology;
}

void PopoverSectionContext::follow(QWidget& owner, std::function<void()> update) {
    // The first run comes before the connection, so the widget has its content without waiting for
    // a refresh. It also has to precede the next line, which moves the function away and leaves
    // nothing dependable to call here.
    update();
    // Not a leak: the owner, as QObject parent, deletes the follower.
    new RefreshFollower(&owner, refreshed.connect([update = std::move(update)] { update(); }));
}

// Nothing is built here apart from what chargeLimitSectionWidgets() does itself; the other cases
// only return functions. Content can therefore be made anew at each unfolding.
SectionWidgets makeSectionWidgets(PopoverSection section, PopoverSectionContext& context) {
    using enum PopoverSection;
    switch (section) {
    // The pelmox:: prefix is needed here and for cellHealth, because using enum brings in
    // enumerators of the same names, which hide the functions.
    case recentSessions: return {[&context] { return pelmox::recentSessions(context); }, {}};
    case chargeLimit: return chargeLimitSectionWidgets(context);
    case powerAdapter: return {[&context] { return makeAdapterSection(context); }, {}};
    case timeEstimates: return {[&context] { return makeTimeEstimateSection(context); }, {}};
    case details: return {[&context] { return makeBatteryDetailsContent(context); }, {}};
    case lifetimeStats: return {[&context] { return makeLifetimeStatsSection(context); }, {}};
    // The grade is a separate accessory so that it can stand in the header, which remains while
    // the content is folded away.
    case habitScore:
        return {[&context] { return makeHabitScoreSection(context); },
                [&context] { return makeHabitGradeAccessory(context); }};
    case cellHealth: return {[&context] { return pelmox::cellHealth(context); }, {}};
    case topProcesses: return {[&context] { return makeTopProcessesSection(context); }, {}};
    case processEnergy: return {[&context] { return makeProcessEnergySection(context); }, {}};
    case aiEnergy: return {[&context] { return makeAIEnergySection(context); }, {}};
    case connectedDevices: return {[&context] { return makeConnectedDevicesSection(context); }, {}};
    case healthTrend: return {[&context] { return makeHealthTrendSection(context); }, {}};
    case cycleTrend: return {[&context] { return makeCycleTrendSection(context); }, {}};
    case powerHistory: return {[&context] { return makePowerHistorySection(context); }, {}};
    case systemPower: return {[&context] { return makeSystemPowerSection(context); }, {}};
    // Not collapsible sections of the popover.
    case powerDial:
    case batteryBar:
    case powerFlow:
    case carbonFootprint: return {};
    }
    // A value without a case gets an empty content too, and so is left out of the popover.
    return {};
}

QWidget* makeHeadBlock(PopoverHeadBlock block, PopoverSectionContext& context) {
    switch (block) {
    case PopoverHeadBlock::powerDial: return makePowerDialBlock(context);
    case PopoverHeadBlock::details: return makeDetailsBlock(context);
    case PopoverHeadBlock::powerFlowInline: return makePowerFlowBlock(context);
    }
    return nullptr;
}

// Passes the environment's settings, notifications and queue on to the panel factory held by the
// services. The result has no parent yet, so the caller has to place it.
QWidget* makeSettingsPanel(PopoverSectionContext& context, const std::optional<std::string>& scrollTarget,
                           std::function<void()> close) {
    const PopoverEnvironment& environment = context.environment;
    const auto& services = environment.services.settingsPanel;
    // With no factory set the caller still gets a widget, never null, but scrollTarget and close
    // are then unused.
    if (!environment.services.makeSettingsPanel) return new QWidget;
    // The settings panel services may be null. The test guards only the read of devMode; the
    // pointer itself is passed on as it is.
    return environment.services.makeSettingsPanel({environment.settings, services ? services->devMode : nullptr,
                                                   environment.notifications, services,
                                                   environment.services.mainQueue, scrollTarget, std::move(close)},
                                                  nullptr);
}

}  // namespace pelmox
