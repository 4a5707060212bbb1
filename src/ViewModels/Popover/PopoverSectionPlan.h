#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "Models/History/HistoryTimeScale.h"
#include "Models/Power/PowerState.h"
#include "Models/Settings/SettingsEnums.h"

namespace pelmox {

struct DisplayState;
struct PelmoxSettings;
class PowerViewModel;

// What decides which of the popover's collapsible sections are shown: facts read once per
// render from the view model's published values and the settings. None of them asks the
// history store or the system.
struct PopoverPlanFacts {
    bool externalConnected = false;  // a reading exists and says external power is connected
    bool timeEstimateIsMeaningful = false;
    bool timeEstimatesValid = false;
    bool hasComponentPower = false;
    bool hasTopProcesses = false;  // the energy window's cache holds at least one process
    bool hasAIEnergy = false;      // ... and at least one agent
    bool hasSessions = false;
    bool hasCellHealth = false;
    bool hasLifetimeStats = false;
    bool hasHabitScore = false;
    bool showHabitScore = true;
    bool hasCarbonFootprint = false;

    // `energyScale` is the window of the energy sections (the settings' history time scale).
    static PopoverPlanFacts from(const DisplayState& display, const std::optional<PowerState>& current,
                                 const PelmoxSettings& settings, bool hasTopProcesses, bool hasAIEnergy);
    // The same, reading the view model's published values now.
    static PopoverPlanFacts from(const PowerViewModel& viewModel, const PelmoxSettings& settings);

    bool operator==(const PopoverPlanFacts&) const = default;
};

// One collapsible section as the popover shows it: which, its title, and whether its row is
// shaded (the shading alternates over the sections shown, the first one shaded).
struct PlannedSection {
    PopoverSection section;
    std::string_view title;
    bool zebra = false;

    bool operator==(const PlannedSection&) const = default;
};

// What the popover lays out below its power dial, inline power flow and details block (always
// there): the collapsible sections in their fixed order, then the carbon-footprint line.
struct PopoverSectionPlan {
    std::vector<PlannedSection> sections;
    bool carbonLine = false;

    bool operator==(const PopoverSectionPlan&) const = default;
};

// The collapsible sections of the popover in their one fixed order (the settings' stored
// section order is kept for compatibility and not consulted), each with its title.
struct PopoverSectionRow {
    PopoverSection section;
    std::string_view title;
};
const std::vector<PopoverSectionRow>& popoverSectionRows();

// Whether `section`'s condition holds for `facts`.
bool popoverSectionIsShown(PopoverSection section, const PopoverPlanFacts& facts);

// The sections whose condition holds, in the fixed order, among those `available` accepts (a
// section whose widget the view cannot make is left out and takes no shading); empty `available`:
// every section.
PopoverSectionPlan planPopoverSections(const PopoverPlanFacts& facts,
                                       const std::function<bool(PopoverSection)>& available = {});

// The popover's greatest height: three quarters of the main screen's visible height, 600
// points without a screen.
double popoverMaximumHeight(std::optional<double> visibleScreenHeight);

}  // namespace pelmox
