/*
 * Pins the rules that allow or refuse a new charge limit, a forced discharge and a top-up, down to
 * the exact refusal text and the rule that wins when several apply. Each guard returns a result
 * that verdict turns into one string, so a table row needs just one expected text. The discharge
 * and top-up cases default to an allowed situation, and a row overrides only what it is about. The
 * last test covers the lid and display probes that supply two of the discharge inputs.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Platform/Simulated/PowerManagement/SimulatedLidState.h"
#include "Services/ChargeLimit/BatteryControlGuards.h"

namespace pelmox::test {
namespace {

using Guards = BatteryControlGuards;

// The refusal, or "allowed".
std::string verdict(const Guards::GuardResult& result) {
    // A result that contradicts itself, allowed with a reason or refused without one, gets a text
    // that no row expects, so it fails the test.
    if (result.allowed) return result.reason ? "allowed with a reason" : "allowed";
    return result.reason.value_or("refused without a reason");
}

struct ChargeLimitCase {
    // Kept in 64 bits so that the out-of-range rows reach the guard whole: 336 - 256 and -176 +
    // 256 both give 80, which would be allowed.
    std::int64_t percent;
    const char* expected;
};

class CanSetChargeLimitTest : public ::testing::TestWithParam<ChargeLimitCase> {};

TEST_P(CanSetChargeLimitTest, InclusiveRangeOnTheFullInteger) {
    // verdict returns a std::string, so this compares the characters and not the two pointers.
    EXPECT_EQ(verdict(Guards::canSetChargeLimit(GetParam().percent)), GetParam().expected);
}

constexpr const char* rangeRefusal = "Charge limit must be between 20 and 100 percent.";
INSTANTIATE_TEST_SUITE_P(Table, CanSetChargeLimitTest,
                         ::testing::Values(ChargeLimitCase{19, rangeRefusal}, ChargeLimitCase{20, "allowed"},
                                           ChargeLimitCase{80, "allowed"}, ChargeLimitCase{100, "allowed"},
                                           ChargeLimitCase{101, rangeRefusal},
                                           // 80 once narrowed to 8 bits: must not pass.
                                           ChargeLimitCase{336, rangeRefusal},
                                           ChargeLimitCase{-176, rangeRefusal}));

// Starting a forced discharge; the defaults are a case that is allowed.
struct DischargeCase {
    // The rows use designated initializers, which must follow the order of declaration here, so
    // moving a field can break them.
    const char* name;
    bool active = false;
    bool lidClosed = false;
    bool onAC = true;
    bool topUpInFlight = false;
    // 85 is above the default limit of 80, so there is charge to drain. nullopt stands for an
    // unknown level, which refuses a discharge.
    std::optional<std::int64_t> capacity = 85;
    std::int64_t limit = 80;
    bool externalDisplay = false;
    bool experimental = false;
    const char* expected = "allowed";
};

class CanForceDischargeTest : public ::testing::TestWithParam<DischargeCase> {};

TEST_P(CanForceDischargeTest, FirstMatchingRuleDecides) {
    // The rows fix this order: a running discharge is allowed whatever else holds, then come lid,
    // AC, top-up, unknown level and finally the level against the limit.
    const DischargeCase& c = GetParam();
    // GoogleTest names take only letters, digits and underscores, so the suite names cases by
    // index and the readable name appears through this trace.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verdict(Guards::canForceDischarge(c.active, c.lidClosed, c.onAC, c.topUpInFlight, c.capacity, c.limit,
                                                c.externalDisplay, c.experimental)),
              c.expected);
}

constexpr const char* clamshellRefusal = "Discharge is unavailable in clamshell mode (lid closed).";
constexpr const char* displayRefusal = "Attach an external display to discharge with the lid closed.";
constexpr const char* acRefusal = "Connect AC to discharge \u2014 the battery is already draining on battery power.";
constexpr const char* topUpRefusal = "Top-up is in flight \u2014 wait for it to finish before discharging.";

// Several rows break two rules at once to show which one answers: on battery with a top-up in
// flight gives the AC text. The limit itself is not enough to discharge, as 81 passes against 80
// but 80 is refused. The last row uses 60 to show that the text carries the actual limit.
INSTANTIATE_TEST_SUITE_P(
    Table, CanForceDischargeTest,
    ::testing::Values(
        DischargeCase{.name = "above the limit on AC"},
        DischargeCase{.name = "already running overrides everything", .active = true, .lidClosed = true, .onAC = false,
                      .topUpInFlight = true, .capacity = std::nullopt, .limit = 100},
        DischargeCase{.name = "lid closed without the experiment", .lidClosed = true, .onAC = false,
                      .externalDisplay = true, .expected = clamshellRefusal},
        DischargeCase{.name = "lid closed without a display", .lidClosed = true, .onAC = false, .experimental = true,
                      .expected = displayRefusal},
        DischargeCase{.name = "lid closed with display and experiment: on as open", .lidClosed = true,
                      .externalDisplay = true, .experimental = true},
        DischargeCase{.name = "lid closed with display and experiment, on battery", .lidClosed = true, .onAC = false,
                      .externalDisplay = true, .experimental = true, .expected = acRefusal},
        DischargeCase{.name = "on battery", .onAC = false, .topUpInFlight = true, .expected = acRefusal},
        DischargeCase{.name = "top-up in flight", .topUpInFlight = true, .capacity = std::nullopt,
                      .expected = topUpRefusal},
        DischargeCase{.name = "capacity unknown", .capacity = std::nullopt, .expected = "Battery level unknown."},
        DischargeCase{.name = "one above the limit", .capacity = 81},
        DischargeCase{.name = "at the limit", .capacity = 80,
                      .expected = "Battery is already at or below the 80% limit."},
        DischargeCase{.name = "below another limit", .capacity = 50, .limit = 60,
                      .expected = "Battery is already at or below the 60% limit."}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

// Starting a top-up; the defaults are a case that is allowed.
struct TopUpCase {
    const char* name;
    bool inFlight = false;
    bool filling = false;
    bool onAC = true;
    // A running discharge lifts two refusals, the one for missing AC and the one for a limit of
    // 100.
    bool discharging = false;
    // Unlike for a discharge, an unknown level does not refuse a top-up.
    std::optional<std::int64_t> capacity = 70;
    std::int64_t limit = 80;
    const char* expected = "allowed";
};

class CanTopUpTest : public ::testing::TestWithParam<TopUpCase> {};

TEST_P(CanTopUpTest, FirstMatchingRuleDecides) {
    // The order here is in flight, filling, AC, full, then the limit. The row with level and limit
    // both at 100 gets the text about the full battery, so the level is judged before the limit.
    const TopUpCase& c = GetParam();
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verdict(Guards::canTopUp(c.inFlight, c.filling, c.onAC, c.discharging, c.capacity, c.limit)),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CanTopUpTest,
    ::testing::Values(
        TopUpCase{.name = "on AC below the limit"},
        TopUpCase{.name = "in flight wins", .inFlight = true, .filling = true, .onAC = false,
                  .expected = "Top-up already in progress."},
        TopUpCase{.name = "filling", .filling = true, .onAC = false, .expected = "Already charging to full."},
        TopUpCase{.name = "on battery", .onAC = false, .capacity = 100, .expected = "Connect AC to top up."},
        TopUpCase{.name = "on battery while discharging", .onAC = false, .discharging = true},
        TopUpCase{.name = "full", .capacity = 100, .limit = 100, .expected = "Battery is already at 100%."},
        TopUpCase{.name = "unknown capacity is not full", .capacity = std::nullopt},
        TopUpCase{.name = "limit 100", .limit = 100,
                  .expected = "Charge limit is already 100% \u2014 nothing to release."},
        TopUpCase{.name = "limit 100 while discharging", .discharging = true, .limit = 100}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST(BatteryControlGuardsTest, LidProbeCountsOnlyAReportedClosedLid) {
    // A missing probe, and below it a fresh one that has reported nothing, count as an open lid,
    // so neither blocks a discharge.
    EXPECT_FALSE(Guards::isClamshellClosed(nullptr));
    SimulatedLidState lid;
    EXPECT_FALSE(Guards::isClamshellClosed(&lid));
    lid.set(true);
    EXPECT_TRUE(Guards::isClamshellClosed(&lid));
    lid.set(std::nullopt);  // a Mac without a lid
    EXPECT_FALSE(Guards::isClamshellClosed(&lid));
    // No display source means no display, the answer with which canForceDischarge refuses to start
    // while the lid is closed.
    EXPECT_FALSE(Guards::hasExternalDisplay(nullptr));
}

}  // namespace
}  // namespace pelmox::test
