/*
 * Tables for the decision to pause, resume or hold charging, or to hand it back to the system.
 * Each row gives the target, the battery's charge, the band and the state of external power, and
 * check compares the resulting action. Charging pauses from the target upward, resumes below
 * target minus band, and holds in between.
 */
#include <gtest/gtest.h>

#include "PelmoxHelper/ChargeGatePolicy.h"

namespace pelmox {
namespace {

using Action = ChargeGatePolicy::Action;

// An empty capacity or external stands for an unknown reading.
struct Row {
    std::int64_t target;
    std::optional<std::int64_t> capacity;
    std::int64_t band;
    std::optional<bool> external;
    Action expected;
};

void check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE("target " + std::to_string(row.target) + " capacity " +
                     (row.capacity ? std::to_string(*row.capacity) : "unknown") + " band " +
                     std::to_string(row.band) + " external " +
                     (row.external ? (*row.external ? "true" : "false") : "unknown"));
        // Comparing names makes a failure print readable words in place of raw enum values.
        EXPECT_EQ(ChargeGatePolicy::name(ChargeGatePolicy::action(row.target, row.capacity, row.band, row.external)),
                  ChargeGatePolicy::name(row.expected));
    }
}

TEST(ChargeGatePolicyTest, LimitEightyBandFive) {
    // The lower edge is 80 - 5 = 75, which still holds; 74 is the first value to resume. The loop
    // below fills in the whole holding range, 75 to 79.
    std::vector<Row> rows{
        {80, 100, 5, true, Action::pause},
        {80, 81, 5, true, Action::pause},
        {80, 80, 5, true, Action::pause},
        {80, 74, 5, true, Action::resume},
        {80, 20, 5, true, Action::resume},
        {80, 0, 5, true, Action::resume},
    };
    for (std::int64_t capacity = 75; capacity <= 79; ++capacity) rows.push_back({80, capacity, 5, true, Action::hold});
    check(rows);
}

// With power present, a known charge and a valid target, 90 against 80 would pause. Each row takes
// away one of these conditions. Valid targets run from 20 to 100, so 19 and 101 are the nearest
// refused ones.
TEST(ChargeGatePolicyTest, HoldsWithoutPowerOrReadingOrValidTarget) {
    check({
        {80, 90, 5, false, Action::hold},
        {80, 90, 5, std::nullopt, Action::hold},
        {80, 50, 5, false, Action::hold},
        {80, std::nullopt, 5, true, Action::hold},
        {19, 90, 5, true, Action::hold},
        {101, 90, 5, true, Action::hold},
        {-5, 90, 5, true, Action::hold},
    });
}

TEST(ChargeGatePolicyTest, HundredReturnsChargingWhateverThePower) {
    check({
        {100, 100, 5, true, Action::returnToSystem},
        {100, 50, 5, false, Action::returnToSystem},
        {100, std::nullopt, 5, std::nullopt, Action::returnToSystem},
    });
}

// Without the upper clamp, target 20 with band 20 would put the edge at 0, and no charge lies
// below that, so charging could not resume. Band 19 puts it at 1.
TEST(ChargeGatePolicyTest, BandIsClampedToOneToTwentyAndBelowTheTarget) {
    check({
        // Band 0 or negative behaves as 1: 78 resumes, 79 holds.
        {80, 79, 0, true, Action::hold},
        {80, 78, 0, true, Action::resume},
        {80, 79, -3, true, Action::hold},
        {80, 78, -3, true, Action::resume},
        // Band 25 behaves as 20: 60 holds, 59 resumes.
        {80, 60, 25, true, Action::hold},
        {80, 59, 25, true, Action::resume},
        // Limit 20 with band 20: effective band 19, resume only below 1 %.
        {20, 1, 20, true, Action::hold},
        {20, 0, 20, true, Action::resume},
        {20, 20, 20, true, Action::pause},
    });
}

}  // namespace
}  // namespace pelmox
