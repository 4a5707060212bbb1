/*
 * Checks which sections the popover lists, in what order and with what shading. A display state,
 * the current reading and the settings are condensed into PopoverPlanFacts, and
 * planPopoverSections turns those facts into a plan; the tests start either from the facts or one
 * step earlier. Plans are compared as lists of titles whose letter case stands for the shading.
 * The last test uses a view model fixture, since its facts come from the view model's energy
 * caches.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Models/Settings/PelmoxSettings.h"
#include "Support/ViewModelFixture.h"
#include "ViewModels/Popover/PopoverSectionPlan.h"
#include "ViewModels/PowerViewModel/DisplayState.h"
#include "ViewModels/PowerViewModel/TimeEstimates.h"

namespace pelmox {
namespace {

// "Title" for a shaded row, "title" (lower case) for a plain one: the whole plan in one line.
std::vector<std::string> shown(const PopoverSectionPlan& plan) {
    std::vector<std::string> rows;
    for (const PlannedSection& section : plan.sections) {
        std::string title(section.title);
        if (!section.zebra) {
            // tolower is undefined for negative values other than EOF, and a plain char can be
            // negative, hence the cast to unsigned char first.
            for (char& c : title) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        rows.push_back(title);
    }
    return rows;
}

PowerState powerState(bool externalConnected, PowerPhase phase) {
    PowerState state;
    state.externalConnected = externalConnected;
    state.phase = phase;
    return state;
}

DisplayState display(PowerPhase phase) {
    DisplayState state = DisplayState::loading();
    state.phase = phase;
    return state;
}

LifetimeStats lifetimeStats() {
    LifetimeStats stats;
    stats.totalOperatingHours = 4120;
    return stats;
}

// One situation of the popover and the plan expected from it. The fields are filled by position in
// faces(), so their order must match the initialisers there. carbonLine stands last with a
// default, which lets most faces leave it out and get false.
struct Face {
    const char* name;
    DisplayState display;
    std::optional<PowerState> current;
    bool topProcesses = false;
    bool agents = false;
    bool showHabitScore = true;
    std::vector<std::string> expected;
    bool carbonLine = false;
};

std::vector<Face> faces() {
    std::vector<Face> faces;
    {
        // On battery, a fresh reading: no estimate yet, component power, sessions, cells,
        // lifetime figures, a grade and the carbon line.
        DisplayState state = display(PowerPhase::draining);
        // Fifteen sections result, shaded and plain in turn from the top. Time Estimates is among
        // them because draining allows estimates and neither text is set.
        state.componentPower = ComponentPower{};
        state.sessions.push_back(SessionRecord{});
        state.diagnostics = BatteryDiagnostics{};
        state.diagnostics->cellHealth = CellHealth{};
        state.diagnostics->lifetimeStats = lifetimeStats();
        state.habitScore = "B";
        state.carbonFootprintText = "12 g CO₂ today";
        faces.push_back({"battery", state, powerState(false, PowerPhase::draining), true, true, true,
                         {"Charge Limit", "power flow", "Time Estimates", "system power", "Battery",
                          "top energy consumers", "Energy by App", "ai energy", "Connected Devices",
                          "recent sessions", "Cell Health", "lifetime stats", "Health Trend",
                          "cycle count", "Battery Habit"},
                         true});
    }
    {
        // Charging on an adapter with the application's estimate: no placeholder section.
        DisplayState state = display(PowerPhase::charging);
        // With an estimate set, the Time Estimates section goes: it holds the place while an
        // estimate is awaited.
        state.calculatedTimeRemaining = "~1h 5m until full";
        state.componentPower = ComponentPower{};
        faces.push_back({"ac-charging", state, powerState(true, PowerPhase::charging), false, false,
                         true,
                         {"Charge Limit", "power adapter", "Power Flow", "system power", "Battery",
                          "energy by app", "Connected Devices", "health trend", "Cycle Count"}});
    }
    {
        // Held at the charge limit: estimates mean nothing; the grade is hidden by the setting.
        DisplayState state = display(PowerPhase::chargeLimitHold);
        // A grade is present, so the missing Battery Habit section is due to showHabitScore being
        // false.
        state.habitScore = "A";
        faces.push_back({"ac-hold", state, powerState(true, PowerPhase::chargeLimitHold), false,
                         false, false,
                         {"Charge Limit", "power adapter", "Power Flow", "battery", "Energy by App",
                          "connected devices", "Health Trend", "cycle count"}});
    }
    {
        // A Mac without a battery: on external power, no battery figures at all.
        DisplayState state = display(PowerPhase::noBattery);
        // The plan equals that of the charge-limit hold: component power and a grade are missing,
        // and the phase allows no Time Estimates.
        faces.push_back({"no-battery", state, powerState(true, PowerPhase::noBattery), false, false,
                         true,
                         {"Charge Limit", "power adapter", "Power Flow", "battery", "Energy by App",
                          "connected devices", "Health Trend", "cycle count"}});
    }
    {
        // A fresh install on battery: component power and the system's estimate, but nothing
        // stored yet (no energy, sessions or lifetime figures) and no devices. The history,
        // device and trend sections stay: each shows its own waiting state.
        DisplayState state = display(PowerPhase::draining);
        // The system's estimate counts as much as Pelmox's own here: either one removes the Time
        // Estimates section.
        state.timeRemaining = "4:12";
        state.componentPower = ComponentPower{};
        faces.push_back({"no-history-no-devices", state, powerState(false, PowerPhase::draining), false,
                         false, true,
                         {"Charge Limit", "power flow", "System Power", "battery", "Energy by App",
                          "connected devices", "Health Trend", "cycle count"}});
    }
    {
        // The sandbox's simulated reading: draining with the system's estimate only, before the
        // first reading has reached the view model's current state.
        DisplayState state = display(PowerPhase::draining);
        state.timeRemaining = "3:10";
        // Without a reading no adapter is listed, so Power Flow comes second and is plain.
        faces.push_back({"sandbox", state, std::nullopt, false, false, true,
                         {"Charge Limit", "power flow", "Battery", "energy by app",
                          "Connected Devices", "health trend", "Cycle Count"}});
    }
    return faces;
}

TEST(PopoverSectionPlanTest, FacesShowTheirSectionsInTheFixedOrderWithAlternatingShading) {
    for (const Face& face : faces()) {
        SCOPED_TRACE(face.name);
        PelmoxSettings settings;
        settings.showHabitScore = face.showHabitScore;
        // Settings come in at this step: showHabitScore ends up in the facts, not in the planner's
        // arguments.
        const auto facts = PopoverPlanFacts::from(face.display, face.current, settings,
                                                  face.topProcesses, face.agents);
        const PopoverSectionPlan plan = planPopoverSections(facts);
        EXPECT_EQ(shown(plan), face.expected);
        EXPECT_EQ(plan.carbonLine, face.carbonLine);
    }
}

TEST(PopoverSectionPlanTest, AnAdapterComesSecondAndFlipsTheShadingBelowIt) {
    // Default facts already give seven sections. External power inserts one in second place, so
    // each section below moves down by one and its shading flips: "power flow" becomes "Power
    // Flow".
    PopoverPlanFacts facts;
    EXPECT_EQ(shown(planPopoverSections(facts)),
              (std::vector<std::string>{"Charge Limit", "power flow", "Battery", "energy by app",
                                        "Connected Devices", "health trend", "Cycle Count"}));
    facts.externalConnected = true;
    EXPECT_EQ(shown(planPopoverSections(facts)),
              (std::vector<std::string>{"Charge Limit", "power adapter", "Power Flow", "battery",
                                        "Energy by App", "connected devices", "Health Trend",
                                        "cycle count"}));
}

TEST(PopoverSectionPlanTest, SectionsNotBuiltYetAreLeftOutAndTakeNoShading) {
    PopoverPlanFacts facts;
    facts.hasSessions = true;
    // Shading is given out after this filter: the three sections left are shaded, plain and
    // shaded, with no regard to the ones dropped between them. hasSessions is set above because
    // recent sessions are missing from the default plan.
    const auto built = [](PopoverSection section) {
        return section == PopoverSection::recentSessions || section == PopoverSection::chargeLimit ||
               section == PopoverSection::cycleTrend;
    };
    EXPECT_EQ(shown(planPopoverSections(facts, built)),
              (std::vector<std::string>{"Charge Limit", "recent sessions", "Cycle Count"}));
}

TEST(PopoverSectionPlanTest, SectionsTakeTheirIdentifiersAsTheCollapsedStateKeys) {
    PopoverPlanFacts facts;
    facts.externalConnected = facts.hasComponentPower = facts.hasTopProcesses = facts.hasAIEnergy = true;
    facts.hasSessions = facts.hasCellHealth = facts.hasLifetimeStats = facts.hasHabitScore = true;
    // An estimate makes sense but none is marked as present, which is what brings in
    // timeEstimates. With these facts sixteen sections appear.
    facts.timeEstimateIsMeaningful = true;
    std::vector<std::string> identifiers;
    for (const auto& section : planPopoverSections(facts).sections) {
        // Identifiers differ from titles in places: powerHistory is titled "Power Flow", details
        // "Battery" and cycleTrend "Cycle Count".
        identifiers.emplace_back(rawValue(section.section));
    }
    EXPECT_EQ(identifiers,
              (std::vector<std::string>{"chargeLimit", "powerAdapter", "powerHistory", "timeEstimates",
                                        "systemPower", "details", "topProcesses", "processEnergy",
                                        "aiEnergy", "connectedDevices", "recentSessions", "cellHealth",
                                        "lifetimeStats", "healthTrend", "cycleTrend", "habitScore"}));
}

TEST(PopoverSectionPlanTest, LifetimeStatsNeedStatisticsNotOnlyACycleProgress) {
    DisplayState state = display(PowerPhase::full);
    // A cycle progress and empty diagnostics are both present, yet hasLifetimeStats stays false
    // until the statistics themselves are set.
    state.cycleProgress = 0.2;
    state.diagnostics = BatteryDiagnostics{};
    const PelmoxSettings settings;
    EXPECT_FALSE(PopoverPlanFacts::from(state, std::nullopt, settings, false, false).hasLifetimeStats);
    state.diagnostics->lifetimeStats = lifetimeStats();
    EXPECT_TRUE(PopoverPlanFacts::from(state, std::nullopt, settings, false, false).hasLifetimeStats);
}

TEST(PopoverSectionPlanTest, TimeEstimatesByPhase) {
    // system and own say which estimate is set; the rest is the expected outcome. valid needs a
    // meaningful phase and at least one estimate, and placeholder is meaningful without valid:
    // draining with no estimate gives true, false, true, while full with both gives false three
    // times.
    struct Case {
        PowerPhase phase;
        bool system, own;
        bool meaningful, valid, placeholder;
    };
    using enum PowerPhase;
    const Case cases[] = {
        {draining, false, false, true, false, true},
        {draining, true, false, true, true, false},
        {charging, false, true, true, true, false},
        {trickleCharge, false, false, true, false, true},
        {supplementing, false, false, true, false, true},
        {full, true, true, false, false, false},
        {onHold, true, true, false, false, false},
        {chargeLimitHold, true, true, false, false, false},
        {thermalHold, false, false, false, false, false},
        {bootSurge, false, false, false, false, false},
        {noBattery, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(label(c.phase)));
        DisplayState state = display(c.phase);
        if (c.system) state.timeRemaining = "1:00";
        if (c.own) state.calculatedTimeRemaining = "~1h until full";
        EXPECT_EQ(timeEstimateIsMeaningful(state.phase), c.meaningful);
        EXPECT_EQ(timeEstimatesValid(state), c.valid);
        const auto facts = PopoverPlanFacts::from(state, std::nullopt, PelmoxSettings{}, false, false);
        EXPECT_EQ(popoverSectionIsShown(PopoverSection::timeEstimates, facts), c.placeholder);
    }
}

TEST(PopoverSectionPlanTest, MaximumHeightIsThreeQuartersOfTheScreenOrSixHundred) {
    // Three quarters of 1000 is 750. A height of 0 is treated like a missing one and gives 600.
    EXPECT_EQ(popoverMaximumHeight(1000.0), 750);
    EXPECT_EQ(popoverMaximumHeight(std::nullopt), 600);
    EXPECT_EQ(popoverMaximumHeight(0.0), 600);
}

class PopoverPlanViewModelTest : public test::ViewModelFixture {};

TEST_F(PopoverPlanViewModelTest, EnergySectionsReadTheCacheOfTheChosenWindow) {
    PelmoxSettings settings;
    settings.historyTimeScale = HistoryTimeScale::oneHour;
    std::map<HistoryTimeScale, EnergySeries> cache;
    // One process name with an empty series is enough for the section to count as filled. The next
    // entry exists but holds no process, and seven days has no entry: both give false.
    cache[HistoryTimeScale::tenMinutes] = {{"Safari", {}}};
    cache[HistoryTimeScale::oneHour] = {};
    viewModel->processEnergyCache.set(cache);
    viewModel->aiEnergyCache.set(cache);
    auto facts = PopoverPlanFacts::from(*viewModel, settings);
    EXPECT_FALSE(facts.hasTopProcesses) << "an entry without processes";
    EXPECT_FALSE(facts.hasAIEnergy);

    // The caches stay as they are; the window in the settings picks the entry, so both sections
    // turn up once it moves to ten minutes.
    settings.historyTimeScale = HistoryTimeScale::tenMinutes;
    facts = PopoverPlanFacts::from(*viewModel, settings);
    EXPECT_TRUE(facts.hasTopProcesses);
    EXPECT_TRUE(facts.hasAIEnergy);

    settings.historyTimeScale = HistoryTimeScale::sevenDays;
    EXPECT_FALSE(PopoverPlanFacts::from(*viewModel, settings).hasTopProcesses) << "no entry";
}

}  // namespace
}  // namespace pelmox
