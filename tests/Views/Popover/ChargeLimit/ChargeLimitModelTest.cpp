// The charge-limit section's and status pill's rules as tables: layout, percentages, subline,
// pill text and colour, and the handshake on a fixed clock.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Utilities/ThemeColors.h"
#include "ViewModels/BatteryControl/ChargeLimitCopy.h"
#include "ViewModels/Popover/ChargeLimitSectionModel.h"
#include "ViewModels/BatteryControl/ChargeLimitStatusPill.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using Availability = ChargeLimitAvailability;
using Gate = ChargeGateState;
using Layout = ChargeLimitLayout;

// Checks the rules that turn a ChargeLimitFacts value into what the section, the battery strip and
// the pill show, with no widget, queue or running clock involved. Most tests are tables: each row
// holds the inputs and the expected output, and its name is printed when an expectation fails.
// Section cases go through ChargeLimitSectionModel::from(), settled pill cases through the text
// and colour functions, and handshake cases through ChargeLimitPill::from() with stamps placed
// relative to a fixed moment. Facts that a row does not set keep their defaults.
PowerState reading(bool external, double watts = 0, double percent = 80) {
    PowerState state;
    state.externalConnected = external;
    state.smoothedWattage = watts;
    state.batteryPercentage = percent;
    return state;
}

// Builds facts with external power and a battery at 80%; an empty limit becomes
// InferredLimit::unknown(). For example, onAdapter(Gate::paused, 80, 3) is a closed gate with 3 W
// still flowing, the kind of disagreement the handshake looks for.
ChargeLimitFacts onAdapter(Gate gate, std::optional<int> limit, double watts = 0) {
    ChargeLimitFacts facts;
    facts.reading = reading(true, watts);
    facts.gate = gate;
    facts.limit = limit ? InferredLimit::inferred(*limit) : InferredLimit::unknown();
    return facts;
}

TEST(ChargeLimitSectionModelTest, LayoutAndButtonsFollowHelperApprovalAndAvailability) {
    struct Row {
        const char* name;
        HelperStatus status;
        Availability availability;
        bool approvedBefore;
        bool controlAvailable;
        Layout layout;
        bool setUp;
        bool batterySettings;
    };
    // The rows fix an order of precedence. An enabled helper gives the control layout even on an
    // unsupported system; next, a helper approved before gives reEnable, but only where the limit
    // is available; what remains is systemLimit. Both buttons belong to systemLimit with native
    // availability: set-up also needs battery control to be possible, while battery settings does
    // not, which is why the model without control still shows the latter.
    const Row rows[] = {
        {"enabled wins even where the system has no limit", HelperStatus::enabled(), Availability::unsupportedOS, true,
         true, Layout::control, false, false},
        {"approved once, now disabled", HelperStatus::disabled(), Availability::native, true, true, Layout::reEnable,
         false, false},
        {"approved once, awaiting approval", HelperStatus::requiresApproval(), Availability::native, true, true,
         Layout::reEnable, false, false},
        {"approved once, but the system is too old", HelperStatus::disabled(), Availability::unsupportedOS, true, true,
         Layout::systemLimit, false, false},
        {"never approved, control possible", HelperStatus::disabled(), Availability::native, false, true,
         Layout::systemLimit, true, true},
        {"never approved, model without control", HelperStatus::disabled(), Availability::native, false, false,
         Layout::systemLimit, false, true},
        {"no battery", HelperStatus::error("x"), Availability::noBattery, false, true, Layout::systemLimit, false,
         false},
    };
    for (const Row& row : rows) {
        // Fresh facts for each row, so that no setting carries over from the row before.
        ChargeLimitFacts facts;
        facts.status = row.status;
        facts.availability = row.availability;
        facts.userHasApprovedHelperBefore = row.approvedBefore;
        facts.batteryControlAvailable = row.controlAvailable;
        const auto model = ChargeLimitSectionModel::from(facts);
        EXPECT_EQ(model.layout, row.layout) << row.name;
        EXPECT_EQ(model.showsSetUpButton, row.setUp) << row.name;
        EXPECT_EQ(model.showsBatterySettingsButton, row.batterySettings) << row.name;
    }
}

TEST(ChargeLimitSectionModelTest, OutdatedNoticeAndReEnableMessage) {
    ChargeLimitFacts facts;
    facts.status = HelperStatus::enabled();
    facts.stalePhase = StaleHelperPhase::restarting;
    auto model = ChargeLimitSectionModel::from(facts);
    EXPECT_TRUE(model.showsOutdatedRow);
    EXPECT_EQ(model.outdatedPhase, StaleHelperPhase::restarting);
    // Two independent causes show the outdated row: a phase other than none, or the helperOutdated
    // flag. Here both are off, so it disappears.
    facts.stalePhase = StaleHelperPhase::none;
    EXPECT_FALSE(ChargeLimitSectionModel::from(facts).showsOutdatedRow);
    facts.helperOutdated = true;
    EXPECT_TRUE(ChargeLimitSectionModel::from(facts).showsOutdatedRow) << "outdated shows it even in phase none";

    // The error's own text is carried into the message after a fixed opening, so the user sees the
    // reason the helper gave.
    facts.status = HelperStatus::error("Helper connection lost. Try Reset Helper.");
    facts.userHasApprovedHelperBefore = true;
    model = ChargeLimitSectionModel::from(facts);
    EXPECT_EQ(model.layout, Layout::reEnable);
    EXPECT_EQ(model.reEnableMessage,
              "Advanced battery control isn't responding — Helper connection lost. Try Reset Helper.");
    EXPECT_EQ(chargeLimitReEnableMessage(HelperStatus::error("")), "Advanced battery control isn't responding — ");
    // An enabled helper never reaches the reEnable layout, so this status has no wording of its
    // own and shares the disabled one.
    EXPECT_EQ(chargeLimitReEnableMessage(HelperStatus::enabled()),
              chargeLimitReEnableMessage(HelperStatus::disabled()));
    EXPECT_EQ(chargeLimitReEnableMessage(HelperStatus::requiresApproval()),
              "Advanced battery control needs approval in Login Items.");
    // Phase none needs a text too, because helperOutdated alone can show the row in that phase.
    EXPECT_EQ(helperOutdatedMessage(StaleHelperPhase::none), helperOutdatedMessage(StaleHelperPhase::restarting));
}

TEST(ChargeLimitSectionModelTest, ValueAndSubline) {
    struct Row {
        const char* name;
        Availability availability;
        std::optional<PowerState> reading;
        Gate gate;
        std::optional<int> limit;
        const char* value;
        // Compared exactly, so the model has to give the very double that the literal 0.4 or 1
        // gives.
        double opacity;
        const char* subline;
    };
    // A dash at 0.4 opacity stands for no usable limit, and there are two ways to get there: the
    // system cannot offer one, even though the row passes 80, or the limit is unknown. With a
    // limit known, power is looked at before the gate: a missing reading counts as unplugged, so
    // the "no reading" row asks for AC although its gate says charging. Only on the adapter does
    // the gate choose the wording, and an unknown or unsupported gate falls back to the plain
    // limit.
    const Row rows[] = {
        {"too old a system", Availability::unsupportedOS, reading(true), Gate::paused, 80, "—", 0.4,
         "Update to macOS 26.4 (or later) to use Apple's native Charge Limit."},
        {"no battery", Availability::noBattery, std::nullopt, Gate::unknown, 80, "—", 0.4,
         "Apple's native Charge Limit requires a Mac with a battery."},
        {"limit unknown", Availability::native, reading(true), Gate::charging, std::nullopt, "—", 0.4,
         "Open Settings to set a charge limit."},
        {"on battery", Availability::native, reading(false), Gate::paused, 80, "80%", 1,
         "Limit set to 80% — connect AC to charge."},
        {"no reading", Availability::native, std::nullopt, Gate::charging, 85, "85%", 1,
         "Limit set to 85% — connect AC to charge."},
        {"charging", Availability::native, reading(true), Gate::charging, 90, "90%", 1,
         "Charging — will pause at 90%."},
        {"held", Availability::native, reading(true), Gate::paused, 80, "80%", 1,
         "Apple is keeping you at 80% — charging will resume below 75%."},
        {"gate unknown", Availability::native, reading(true), Gate::unknown, 95, "95%", 1, "Limit set to 95%."},
        {"gate unsupported", Availability::native, reading(true), Gate::unsupported, 100, "100%", 1,
         "Limit set to 100%."},
    };
    for (const Row& row : rows) {
        ChargeLimitFacts facts;
        facts.availability = row.availability;
        facts.reading = row.reading;
        facts.gate = row.gate;
        facts.limit = row.limit ? InferredLimit::inferred(*row.limit) : InferredLimit::unknown();
        const auto model = ChargeLimitSectionModel::from(facts);
        EXPECT_EQ(model.valueText, row.value) << row.name;
        EXPECT_EQ(model.valueOpacity, row.opacity) << row.name;
        EXPECT_EQ(model.sublineText, row.subline) << row.name;
    }
    // The resume point is five below the limit and never under zero: 80 gives 75, 100 gives 95,
    // and 3 would give -2 but shows 0.
    EXPECT_EQ(chargeLimitPausedSubline(3), "Apple is keeping you at 3% — charging will resume below 0%.");
    EXPECT_EQ(chargeLimitPausedSubline(100), "Apple is keeping you at 100% — charging will resume below 95%.");
}

TEST(ChargeLimitSectionModelTest, StripInputsRoundPercentagesAndDropWhatIsNotANumber) {
    ChargeLimitFacts facts;
    BatteryControlStripInputs withoutReading;
    // The pause flag comes from the gate and not from the reading, so it is a definite false here
    // while the other inputs stay empty.
    withoutReading.chargePaused = false;
    EXPECT_EQ(batteryControlStripInputs(facts), withoutReading)
        << "without a reading everything is none but the pause flag";

    // No iopsPercent is set yet, so the macOS percentage has to come from the 79.5 passed here.
    PowerState state = reading(true, 4.5, 79.5);
    state.designCapacity_mAh = 5000;
    // Pelmox's percentage is taken against the design capacity: 3999 / 5000 is 79.98%, which
    // rounds to 80. Against the maximum of 4625 it would be about 86.
    state.currentCapacity_mAh = 3999;
    state.maxCapacity_mAh = 4625;
    state.batteryHealth = 92.5;
    facts.reading = state;
    facts.gate = Gate::paused;
    auto inputs = batteryControlStripInputs(facts);
    EXPECT_EQ(inputs.macOSPercent, 80) << "79.5 rounds half away from zero";
    EXPECT_EQ(inputs.currentCapacity, 80);
    EXPECT_EQ(inputs.pelmoxPercent, 80);  // 79.98
    // This value tells the rounding modes apart: half to even would turn 92.5 into 92, while 79.5
    // becomes 80 either way.
    EXPECT_EQ(inputs.rawHealthPercent, 93);  // 92.5
    EXPECT_EQ(inputs.appleHealthPercent, 93);
    EXPECT_EQ(inputs.currentDrawW, 4.5);
    EXPECT_EQ(inputs.maxCapacityMah, 4625);
    EXPECT_EQ(inputs.designCapacityMah, 5000);
    EXPECT_EQ(inputs.externalConnected, true);
    EXPECT_EQ(inputs.chargePaused, true);
    EXPECT_TRUE(inputs.isCompact);

    facts.systemMaxCapacityPercent = 88;
    EXPECT_EQ(batteryControlStripInputs(facts).appleHealthPercent, 88) << "the system's own figure first";

    // Three fallbacks at once. iopsPercent wins over batteryPercentage, so 77 replaces 79.5; a
    // design capacity of zero gives no percentage instead of a division by zero; and a health of
    // zero counts as unknown, not as a worn-out battery.
    state.iopsPercent = 77;
    state.designCapacity_mAh = 0;
    state.batteryHealth = 0;
    // The facts hold a copy of the state, so later edits to it count only once it is assigned
    // again.
    facts.reading = state;
    facts.systemMaxCapacityPercent.reset();
    inputs = batteryControlStripInputs(facts);
    EXPECT_EQ(inputs.macOSPercent, 77);
    EXPECT_EQ(inputs.pelmoxPercent, std::nullopt);
    EXPECT_EQ(inputs.rawHealthPercent, std::nullopt);
    EXPECT_EQ(inputs.appleHealthPercent, std::nullopt);

    // iopsPercent is cleared first, as it would otherwise be used and the NaN never reached. NaN
    // and infinity have no integer value to round to, so both must end as an empty optional.
    state.iopsPercent.reset();
    state.batteryPercentage = std::numeric_limits<double>::quiet_NaN();
    state.batteryHealth = std::numeric_limits<double>::infinity();
    EXPECT_EQ(chargeLimitMacOSPercent(state), std::nullopt);
    facts.reading = state;
    EXPECT_EQ(chargeLimitAppleHealthPercent(facts), std::nullopt);
}

TEST(ChargeLimitStatusPillTest, TextAndColour) {
    struct Row {
        const char* name;
        ChargeLimitFacts facts;
        const char* text;
        Color color;
    };
    auto facts = [](Availability availability, std::optional<PowerState> power, Gate gate, std::optional<int> limit) {
        ChargeLimitFacts result;
        result.availability = availability;
        result.reading = power;
        result.gate = gate;
        result.limit = limit ? InferredLimit::inferred(*limit) : InferredLimit::unknown();
        return result;
    };
    // The thermal phase changes only the colour: in the table below this state still reads
    // "Charging", but in yellow instead of blue.
    PowerState hot = reading(true, 0.2);
    hot.phase = PowerPhase::thermalHold;
    PowerState full = reading(true, 0);
    full.batteryPercentage = 100;
    // The helper's limit is known only while it is enabled.
    auto helperHeld = [](ChargeLimitFacts held) {
        held.status = HelperStatus::enabled();
        held.helperLimitPercent = 80;
        return held;
    };
    // Pelmox's own helper holds the charge on a system without a limit of its own.
    auto helperEnabled = [](ChargeLimitFacts held) {
        held.status = HelperStatus::enabled();
        held.helperLimitPercent = 80;
        // Wipes the 80 that the row passes in, so a "Limited at 80%" can come only from
        // helperLimitPercent.
        held.limit = InferredLimit::unknown();
        return held;
    };
    // An unsupported system or a missing battery decides the pill before reading and gate are
    // looked at, unless Pelmox's helper is enabled. Next comes power: no reading or no adapter
    // means "On Battery". Then the gate decides. When paused, a limit of 100 reads "Full", another
    // known limit "Limited at N%", and an unknown one "On Hold", with the helper's limit filling
    // in where the system's is unknown. With the gate open, a battery at 100% drawing 0 W also
    // reads "Full", but keeps the blue of an open gate instead of the beige of a held one.
    const Row rows[] = {
        {"old system", facts(Availability::unsupportedOS, reading(true), Gate::paused, 80), "Update macOS",
         SystemColors::secondary()},
        {"old system, the helper holds 80", helperEnabled(facts(Availability::unsupportedOS, reading(true), Gate::paused, 80)),
         "Limited at 80%", ThemeColors::beige()},
        {"old system, the helper lets charge in",
         helperEnabled(facts(Availability::unsupportedOS, reading(true, 12), Gate::charging, 80)), "Charging",
         ThemeColors::blue()},
        {"no battery", facts(Availability::noBattery, std::nullopt, Gate::unknown, 80), "No Battery",
         SystemColors::secondary()},
        {"no reading", facts(Availability::native, std::nullopt, Gate::charging, 80), "On Battery",
         ThemeColors::orange()},
        {"on battery", facts(Availability::native, reading(false), Gate::paused, 80), "On Battery",
         ThemeColors::orange()},
        {"charging", facts(Availability::native, reading(true, 12), Gate::charging, 80), "Charging",
         ThemeColors::blue()},
        {"hot but charging", facts(Availability::native, hot, Gate::charging, 80), "Charging", ThemeColors::yellow()},
        {"held, limit unknown", facts(Availability::native, reading(true), Gate::paused, std::nullopt), "On Hold",
         ThemeColors::beige()},
        {"held at 100", facts(Availability::native, reading(true), Gate::paused, 100), "Full", ThemeColors::beige()},
        {"held at 85", facts(Availability::native, reading(true), Gate::paused, 85), "Limited at 85%",
         ThemeColors::beige()},
        {"held by the helper at 80", helperHeld(facts(Availability::native, reading(true), Gate::paused, std::nullopt)),
         "Limited at 80%", ThemeColors::beige()},
        {"full at rest, nothing held", facts(Availability::native, full, Gate::charging, std::nullopt), "Full",
         ThemeColors::blue()},
        {"gate unknown", facts(Availability::native, reading(true), Gate::unknown, 80), "—",
         SystemColors::secondary()},
        {"gate unsupported", facts(Availability::native, reading(true), Gate::unsupported, 80), "Unsupported",
         SystemColors::secondary()},
    };
    for (const Row& row : rows) {
        // These functions take no stamps, so the passing labels such as "Applying…" cannot appear
        // here.
        EXPECT_EQ(chargeLimitStatusPillText(row.facts), row.text) << row.name;
        EXPECT_EQ(chargeLimitStatusPillColor(row.facts), row.color) << row.name;
    }
}

TEST(ChargeLimitStatusPillTest, HandshakeWindowsOnAFixedClock) {
    // An hour past the clock's zero, so the stamps taken a few seconds earlier stay positive.
    const MonotonicTime t0{std::chrono::hours(1)};
    struct Row {
        const char* name;
        ChargeLimitFacts facts;
        // Empty means that the event was never stamped, which differs from a stamp whose window
        // has run out.
        std::optional<Duration> commitAgo;
        std::optional<Duration> gateChangeAgo;
        bool pending;
        const char* label;  // the pill's text
    };
    ChargeLimitFacts onBattery = onAdapter(Gate::paused, 80);
    onBattery.reading->externalConnected = false;
    // The 3 W against a closed gate would look like a handshake on a supported system, so this row
    // shows that availability comes first.
    ChargeLimitFacts oldSystem = onAdapter(Gate::paused, 80, 3);
    oldSystem.availability = Availability::unsupportedOS;
    ChargeLimitFacts noReading = onAdapter(Gate::paused, 80, 3);
    noReading.reading.reset();
    // A commit is pending for 4 s whatever the power, provided the adapter is connected and the
    // system supported. A gate change is pending for up to 8 s, and only while power contradicts
    // the gate: under 0.5 W with it open, over 0.5 W with it closed. The bounds themselves are
    // outside: exactly 4 s, 8 s or 0.5 W is settled. For example, a gate opened 2 s ago at 0.2 W
    // reads "Starting…", and at 0.6 W "Charging". An unknown gate gives a change no direction to
    // check, so only a commit makes it pending.
    const Row rows[] = {
        {"commit 3 s ago on battery", onBattery, 3s, std::nullopt, false, "On Battery"},
        {"commit 3 s ago on a too old system", oldSystem, 3s, std::nullopt, false, "Update macOS"},
        {"commit 3 s ago without a reading", noReading, 3s, std::nullopt, false, "On Battery"},
        {"commit 3 s ago, held, whatever the power", onAdapter(Gate::paused, 80, 0), 3s, std::nullopt, true,
         "Applying…"},
        {"commit exactly 4 s ago", onAdapter(Gate::paused, 80, 0), 4s, std::nullopt, false, "Limited at 80%"},
        {"commit 5 s ago, gate opened 2 s ago, 0.2 W", onAdapter(Gate::charging, 80, 0.2), 5s, 2s, true, "Starting…"},
        {"the same at 0.6 W", onAdapter(Gate::charging, 80, 0.6), 5s, 2s, false, "Charging"},
        {"gate opened, exactly 0.5 W", onAdapter(Gate::charging, 80, 0.5), std::nullopt, 2s, false, "Charging"},
        {"gate closed 2 s ago, 3 W", onAdapter(Gate::paused, 80, 3), std::nullopt, 2s, true, "Stopping…"},
        {"gate closed, exactly 0.5 W", onAdapter(Gate::paused, 80, 0.5), std::nullopt, 2s, false, "Limited at 80%"},
        {"gate closed 7.9 s ago, 3 W", onAdapter(Gate::paused, 80, 3), std::nullopt, 7900ms, true, "Stopping…"},
        {"gate closed exactly 8 s ago", onAdapter(Gate::paused, 80, 3), std::nullopt, 8s, false, "Limited at 80%"},
        {"gate closed 9 s ago, power never fell", onAdapter(Gate::paused, 80, 3), std::nullopt, 9s, false,
         "Limited at 80%"},
        {"gate unknown, changed 1 s ago", onAdapter(Gate::unknown, 80, 3), std::nullopt, 1s, false, "—"},
        {"gate unknown, commit 1 s ago", onAdapter(Gate::unknown, 80, 3), 1s, std::nullopt, true, "Applying…"},
        {"nothing stamped", onAdapter(Gate::paused, 80, 3), std::nullopt, std::nullopt, false, "Limited at 80%"},
    };
    for (const Row& row : rows) {
        ChargeHandshakeStamps stamps;
        if (row.commitAgo) stamps.commitAt = t0 - *row.commitAgo;
        if (row.gateChangeAgo) stamps.gateChangedAt = t0 - *row.gateChangeAgo;
        EXPECT_EQ(chargeHandshakePending(row.facts, stamps, t0), row.pending) << row.name;
        const auto pill = ChargeLimitPill::from(row.facts, stamps, t0);
        EXPECT_EQ(pill.handshake, row.pending) << row.name;
        EXPECT_EQ(pill.text, row.label) << row.name;
        // Pending is blue in either direction, even for "Stopping…", whose settled pill is beige.
        if (row.pending) {
            EXPECT_EQ(pill.color, ThemeColors::blue()) << row.name;
        }
    }
}

TEST(ChargeLimitStatusPillTest, NextWindowEndIsTheEarliestStillOpen) {
    const MonotonicTime t0{std::chrono::hours(1)};
    ChargeHandshakeStamps stamps;
    EXPECT_EQ(stamps.nextWindowEnd(t0), std::nullopt);
    // The commit window ends at t0 + 4 s. The gate changed a second earlier and has 8 s, so its
    // window ends at t0 + 7 s.
    stamps.commitAt = t0;
    stamps.gateChangedAt = t0 - 1s;
    EXPECT_EQ(stamps.nextWindowEnd(t0), t0 + 4s);
    // A window is over at its very end. Were it still counted as open, a caller waking at the
    // deadline would be handed the same moment again.
    EXPECT_EQ(stamps.nextWindowEnd(t0 + 4s), t0 + 7s) << "the commit window has ended; the gate's is open";
    EXPECT_EQ(stamps.nextWindowEnd(t0 + 7s), std::nullopt);
}

}  // namespace
}  // namespace pelmox
