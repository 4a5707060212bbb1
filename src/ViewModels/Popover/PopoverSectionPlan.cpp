/*
 * Decides which collapsible sections the popover lists, in which order and with which shading. The
 * view model and settings are first condensed into a plain set of facts; a fixed table supplies
 * order and titles, and one predicate judges each section against the facts. The planner walks the
 * table, drops what is unavailable or has nothing to show, and alternates the shading over what
 * remains. Because the plan depends only on the facts and the availability callback, equal input
 * gives an equal plan.
 */
#include "ViewModels/Popover/PopoverSectionPlan.h"

#include <cmath>

#include "Models/Settings/PelmoxSettings.h"
#include "ViewModels/PowerViewModel/DisplayState.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/PowerViewModel/TimeEstimates.h"

namespace pelmox {
namespace {

// Whether the window's entry of an energy cache names anyone.
bool hasEntries(const std::map<HistoryTimeScale, EnergySeries>& cache, HistoryTimeScale scale) {
    // A window missing from the cache and a window with an empty series both count as no entries.
    const auto entry = cache.find(scale);
    return entry != cache.end() && !entry->second.empty();
}

}  // namespace

PopoverPlanFacts PopoverPlanFacts::from(const DisplayState& display,
                                        const std::optional<PowerState>& current,
                                        const PelmoxSettings& settings, bool hasTopProcesses,
                                        bool hasAIEnergy) {
    PopoverPlanFacts facts;
    // Without a reading this is false, so the adapter section stays hidden until one exists.
    facts.externalConnected = current && current->externalConnected;
    // The namespace qualifier is needed here and on the next line: inside this member function the
    // bare names would find the struct's own bool fields instead of the free functions.
    facts.timeEstimateIsMeaningful = pelmox::timeEstimateIsMeaningful(display.phase);
    facts.timeEstimatesValid = pelmox::timeEstimatesValid(display);
    facts.hasComponentPower = display.componentPower.has_value();
    facts.hasTopProcesses = hasTopProcesses;
    facts.hasAIEnergy = hasAIEnergy;
    facts.hasSessions = !display.sessions.empty();
    // Diagnostics may be absent altogether, so their presence is tested before the field is
    // reached.
    facts.hasCellHealth = display.diagnostics && display.diagnostics->cellHealth;
    // Only with statistics to list: a header without rows says nothing.
    facts.hasLifetimeStats = display.diagnostics && display.diagnostics->lifetimeStats;
    facts.hasHabitScore = display.habitScore.has_value();
    facts.showHabitScore = settings.showHabitScore;
    facts.hasCarbonFootprint = display.carbonFootprintText.has_value();
    return facts;
}

PopoverPlanFacts PopoverPlanFacts::from(const PowerViewModel& viewModel,
                                        const PelmoxSettings& settings) {
    const HistoryTimeScale scale = settings.historyTimeScale;
    // Both energy caches are looked up under the same settings window, so the two energy facts
    // refer to the same span of time.
    return from(viewModel.displayState.get(), viewModel.currentState.get(), settings,
                hasEntries(viewModel.processEnergyCache.get(), scale),
                hasEntries(viewModel.aiEnergyCache.get(), scale));
}

const std::vector<PopoverSectionRow>& popoverSectionRows() {
    using enum PopoverSection;
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The order here is the display order, and moving a row also changes which
    // sections are shaded.
    static const std::vector<PopoverSectionRow> rows{
        {chargeLimit, "Charge Limit"},
        {powerAdapter, "Power Adapter"},
        {powerHistory, "Power Flow"},
        {timeEstimates, "Time Estimates"},
        {systemPower, "System Power"},
        {details, "Battery"},
        {topProcesses, "Top Energy Consumers"},
        {processEnergy, "Energy by App"},
        {aiEnergy, "AI Energy"},
        {connectedDevices, "Connected Devices"},
        {recentSessions, "Recent Sessions"},
        {cellHealth, "Cell Health"},
        {lifetimeStats, "Lifetime Stats"},
        {healthTrend, "Health Trend"},
        {cycleTrend, "Cycle Count"},
        {habitScore, "Battery Habit"},
    };
    return rows;
}

bool popoverSectionIsShown(PopoverSection section, const PopoverPlanFacts& facts) {
    switch (section) {
    case PopoverSection::powerAdapter: return facts.externalConnected;
    case PopoverSection::timeEstimates:
        // Shown only while an estimate would make sense but is not there yet; once valid estimates
        // exist the section disappears.
        return facts.timeEstimateIsMeaningful && !facts.timeEstimatesValid;
    case PopoverSection::systemPower: return facts.hasComponentPower;
    case PopoverSection::topProcesses: return facts.hasTopProcesses;
    case PopoverSection::aiEnergy: return facts.hasAIEnergy;
    case PopoverSection::recentSessions: return facts.hasSessions;
    case PopoverSection::cellHealth: return facts.hasCellHealth;
    case PopoverSection::lifetimeStats: return facts.hasLifetimeStats;
    // Needs both a score to show and the user's setting; either one missing hides it.
    case PopoverSection::habitScore: return facts.hasHabitScore && facts.showHabitScore;
    case PopoverSection::chargeLimit:
    case PopoverSection::powerHistory:
    case PopoverSection::details:
    case PopoverSection::processEnergy:
    case PopoverSection::connectedDevices:
    case PopoverSection::healthTrend:
    case PopoverSection::cycleTrend: return true;
    // Not collapsible sections of the popover.
    case PopoverSection::powerDial:
    case PopoverSection::batteryBar:
    case PopoverSection::powerFlow:
    case PopoverSection::carbonFootprint: return false;
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new section is not handled.
    return false;
}

PopoverSectionPlan planPopoverSections(const PopoverPlanFacts& facts,
                                       const std::function<bool(PopoverSection)>& available) {
    PopoverSectionPlan plan;
    bool shaded = true;
    for (const PopoverSectionRow& row : popoverSectionRows()) {
        // The emptiness test must come first, since calling an empty std::function throws.
        if (available && !available(row.section)) continue;
        if (!popoverSectionIsShown(row.section, facts)) continue;
        plan.sections.push_back({row.section, row.title, shaded});
        // Flips only after a section was added, so skipped ones never leave two neighbours with
        // the same shade. If the first three rows are charge limit (shown), adapter (hidden) and
        // power flow (shown), the shades are true, then false.
        shaded = !shaded;
    }
    plan.carbonLine = facts.hasCarbonFootprint;
    return plan;
}

double popoverMaximumHeight(std::optional<double> visibleScreenHeight) {
    // Missing, NaN, infinite, zero and negative heights all take the fixed fallback; a usable
    // height of 1000 gives 750.
    if (!visibleScreenHeight || !std::isfinite(*visibleScreenHeight) || *visibleScreenHeight <= 0) {
        return 600;
    }
    return *visibleScreenHeight * 0.75;
}

}  // namespace pelmox
