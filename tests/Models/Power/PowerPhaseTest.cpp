/*
 * Runs a table of power readings through powerPhaseFrom and compares the resulting phase with the
 * expected one, then checks the text shown for each phase. A row is split in two before the call:
 * battery and charger flags go into a PowerSnapshot, while thermal state and time since wake go
 * into a detection context, with the wattage passed on its own. Many rows satisfy several
 * conditions at once, so the table fixes the order of the rules as well as their limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "Models/Power/PowerPhase.h"
#include "Models/Power/PowerSnapshot.h"

namespace pelmox {
namespace {

// One table row. Rows are filled by position, and four booleans sit side by side, so swapping or
// inserting a field would still compile while changing what the rows mean.
struct PhaseCase {
    const char* name;
    bool installed;
    bool external;
    bool full;
    bool charging;
    // Read as a bit set: 3 has bits 0 and 1 set, and bit 1 decides, giving thermalHold. Empty
    // braces mean no reason was given, and the thermal state can then decide.
    std::optional<std::int64_t> reason;
    // Positive watts flow into the battery and negative watts out of it. The limits are strict:
    // while charging, -1 W is supplementing but -0.5 W is still trickleCharge, and 4.99 W is
    // trickleCharge but 5 W is charging.
    double watts;
    ThermalState thermal;
    // Seconds since wake. With a full battery at -2 W, 10 gives bootSurge, while exactly 15
    // already gives full.
    double sinceWake;
    PowerPhase expected;
};

constexpr auto nominal = ThermalState::nominal;
// Ordered comparisons with NaN are false, so a NaN wattage passes no "below the limit" test and
// ends in the phase that remains: full for a full battery, charging otherwise.
constexpr double phaseNaN = std::numeric_limits<double>::quiet_NaN();

// Every rule of the classification, its order, and the boundaries of its strict comparisons.
const PhaseCase phaseCases[] = {
    {"no battery wins over everything", false, true, true, true, 2, 30.0, ThermalState::critical, 1, PowerPhase::noBattery},
    {"no battery on battery power", false, false, false, false, {}, -5.0, nominal, 100, PowerPhase::noBattery},
    {"on battery even when full", true, false, true, false, {}, 0.0, nominal, 100, PowerPhase::draining},
    {"on battery even when charging", true, false, false, true, {}, 10.0, nominal, 100, PowerPhase::draining},
    {"full, discharging 10 s after wake", true, true, true, false, {}, -2.0, nominal, 10, PowerPhase::bootSurge},
    {"full, discharging 20 s after wake", true, true, true, false, {}, -2.0, nominal, 20, PowerPhase::full},
    {"full at exactly 15 s after wake", true, true, true, false, {}, -2.0, nominal, 15, PowerPhase::full},
    {"full, -0.4 W at 5 s", true, true, true, false, {}, -0.4, nominal, 5, PowerPhase::full},
    {"full, exactly -0.5 W at 5 s", true, true, true, false, {}, -0.5, nominal, 5, PowerPhase::full},
    {"full beats a hold reason", true, true, true, false, 1, 0.0, nominal, 100, PowerPhase::full},
    {"full with NaN watts", true, true, true, false, {}, phaseNaN, nominal, 1, PowerPhase::full},
    {"hold, reason 1", true, true, false, false, 1, 1.0, nominal, 100, PowerPhase::chargeLimitHold},
    {"hold, reason bit 55", true, true, false, false, 0x0080000000000000, 1.0, nominal, 100, PowerPhase::chargeLimitHold},
    {"hold, reason 3: bit 1 wins", true, true, false, false, 3, 1.0, nominal, 100, PowerPhase::thermalHold},
    {"hold, reason 8: optimized", true, true, false, false, 8, 1.0, nominal, 100, PowerPhase::onHold},
    {"hold, other reason", true, true, false, false, 0x40, 1.0, nominal, 100, PowerPhase::onHold},
    {"hold, no reason, serious", true, true, false, false, {}, 1.0, ThermalState::serious, 100, PowerPhase::thermalHold},
    {"hold, no reason, critical", true, true, false, false, {}, 1.0, ThermalState::critical, 100, PowerPhase::thermalHold},
    {"hold, no reason, fair", true, true, false, false, {}, 1.0, ThermalState::fair, 100, PowerPhase::onHold},
    {"hold, serious beats charge limit", true, true, false, false, 1, 1.0, ThermalState::serious, 100, PowerPhase::thermalHold},
    {"hold ignores the sign: discharging", true, true, false, false, {}, -8.0, nominal, 100, PowerPhase::onHold},
    {"not charging at 4.99 W holds", true, true, false, false, {}, 4.99, nominal, 100, PowerPhase::onHold},
    {"not charging at 6 W", true, true, false, false, 1, 6.0, nominal, 100, PowerPhase::charging},
    {"not charging at exactly 5 W", true, true, false, false, {}, 5.0, nominal, 100, PowerPhase::charging},
    {"not charging, NaN watts", true, true, false, false, 1, phaseNaN, nominal, 100, PowerPhase::charging},
    {"charging, -1 W", true, true, false, true, {}, -1.0, nominal, 100, PowerPhase::supplementing},
    {"charging, exactly -0.5 W", true, true, false, true, {}, -0.5, nominal, 100, PowerPhase::trickleCharge},
    {"charging, 4.99 W", true, true, false, true, {}, 4.99, nominal, 100, PowerPhase::trickleCharge},
    {"charging, 5 W", true, true, false, true, {}, 5.0, nominal, 100, PowerPhase::charging},
    {"charging, NaN watts", true, true, false, true, {}, phaseNaN, nominal, 100, PowerPhase::charging},
    {"charging ignores a hold reason", true, true, false, true, 1, 1.0, nominal, 100, PowerPhase::trickleCharge},
};

TEST(PowerPhaseTest, ClassifiesEveryCase) {
    for (const auto& row : phaseCases) {
        // Adds the row's name to a failure message, since the expectation below is the same line
        // for each row.
        SCOPED_TRACE(row.name);
        // A new snapshot for each row, so no value carries over from the row before.
        PowerSnapshot s;
        s.batteryInstalled = row.installed;
        s.externalConnected = row.external;
        s.fullyCharged = row.full;
        s.isCharging = row.charging;
        s.notChargingReason = row.reason;
        const PowerPhaseDetectionContext context{row.thermal, row.sinceWake};
        // Compares the phases by name, so a failure prints readable text instead of raw enum
        // values.
        EXPECT_EQ(caseName(powerPhaseFrom(s, row.watts, context)), caseName(row.expected));
    }
}

// The texts are spelled out here as literals, so a changed label fails even though the code still
// compiles.
TEST(PowerPhaseTest, LabelsAreTheDisplayTexts) {
    const std::pair<PowerPhase, const char*> labels[] = {
        {PowerPhase::draining, "On Battery"},       {PowerPhase::charging, "Charging"},
        {PowerPhase::trickleCharge, "Plugged In"},  {PowerPhase::full, "Fully Charged"},
        {PowerPhase::onHold, "On Hold"},            {PowerPhase::chargeLimitHold, "Charge Limit"},
        {PowerPhase::thermalHold, "Thermal Hold"},  {PowerPhase::supplementing, "Supplementing"},
        {PowerPhase::bootSurge, "Boot Surge"},      {PowerPhase::noBattery, "No Battery"},
    };
    for (const auto& [phase, text] : labels) EXPECT_EQ(label(phase), text);
}

}  // namespace
}  // namespace pelmox
