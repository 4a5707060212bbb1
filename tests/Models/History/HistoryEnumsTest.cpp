/*
 * Pins the string form of the history enums and the small functions that map or combine their
 * values. One template helper takes a table of value and string pairs and sends each through the
 * case list, the raw string, the parser and the JSON coder, so a changed spelling or a reordered
 * case fails there. Further tests cover input that must not parse, the labels and lengths of the
 * time scales, the merging of several quality grades into one, and the mapping from power phase to
 * session mode. Tables drive most of this, and no state is shared between tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Models/History/BatteryEpoch.h"
#include "Models/History/CollectionIntervalRecord.h"
#include "Models/History/HistoricalValueQuality.h"
#include "Models/History/HistoryTimeScale.h"
#include "Models/History/PowerSessionMode.h"
#include "Models/Power/PowerPhase.h"

namespace pelmox {
namespace {

// The table must list every case of E in declaration order, because entry i is compared with
// allCases<E>()[i]. A new enum case therefore fails the size check until it is added to the table.
template <typename E>
void expectStoredStrings(const std::vector<std::pair<E, std::string>>& expected) {
    const auto cases = allCases<E>();
    // Must stop here on a mismatch, since the loop indexes cases by the table's size. ASSERT
    // returns only from this helper, so the calling test still goes on to its next enum.
    ASSERT_EQ(cases.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].second);
        EXPECT_EQ(cases[i], expected[i].first) << "declaration order";
        EXPECT_EQ(rawValue(expected[i].first), expected[i].second);
        EXPECT_EQ(fromRawValue<E>(expected[i].second), expected[i].first);
        // A second round trip, through JSON, which has to end at the same value as the plain
        // string parser above.
        EXPECT_EQ(decodeRawValue<E>(encodeRawValue(expected[i].first)), expected[i].first);
    }
}

TEST(HistoryEnumsTest, StoredStringsInDeclarationOrder) {
    using Q = HistoricalValueQuality;
    expectStoredStrings<Q>({{Q::measured, "measured"},
                            {Q::estimated, "estimated"},
                            {Q::inferred, "inferred"},
                            {Q::legacy, "legacy"},
                            {Q::rejected, "rejected"},
                            {Q::unavailable, "unavailable"}});
    using M = PowerSessionMode;
    expectStoredStrings<M>({{M::battery, "battery"},
                            {M::charging, "charging"},
                            {M::holding, "holding"},
                            {M::supplementing, "supplementing"},
                            {M::forceDischarge, "force_discharge"},
                            {M::legacy, "legacy"}});
    using C = CollectionIntervalStatus;
    expectStoredStrings<C>({{C::collected, "collected"},
                            {C::sleep, "sleep"},
                            {C::missing, "missing"},
                            {C::rejected, "rejected"}});
    using B = BatteryEpochSource;
    // The strings need not match the enumerator names: automatic is stored as "auto", just as
    // forceDischarge above is stored as "force_discharge".
    expectStoredStrings<B>(
        {{B::initial, "initial"}, {B::automatic, "auto"}, {B::manual, "manual"}});
    using T = HistoryTimeScale;
    // For five of the scales the stored string equals the display label. The exception is today,
    // stored as "Today" but shown as "24h".
    expectStoredStrings<T>({{T::tenMinutes, "10m"},
                            {T::oneHour, "1h"},
                            {T::twelveHours, "12h"},
                            {T::today, "Today"},
                            {T::sevenDays, "7d"},
                            {T::thirtyDays, "30d"}});
}

// Parsing is case-sensitive and takes neither enumerator names nor labels. The three readers
// differ on failure: fromRawValue gives nullopt, decodeRawValue throws DecodingError, and
// qualityFromStored falls back to a value.
TEST(HistoryEnumsTest, OnlyTheExactStringReadsBack) {
    EXPECT_EQ(fromRawValue<HistoryTimeScale>("today"), std::nullopt);
    EXPECT_EQ(fromRawValue<HistoryTimeScale>("24h"), std::nullopt) << "the label is not stored";
    EXPECT_EQ(fromRawValue<PowerSessionMode>("forceDischarge"), std::nullopt);
    EXPECT_EQ(fromRawValue<BatteryEpochSource>("automatic"), std::nullopt);
    EXPECT_EQ(fromRawValue<HistoricalValueQuality>("Measured"), std::nullopt);
    EXPECT_EQ(fromRawValue<CollectionIntervalStatus>(""), std::nullopt);

    // An unknown grade reads as unavailable, so a caller of this function gets a usable quality
    // and no error to handle.
    EXPECT_EQ(qualityFromStored("bogus"), HistoricalValueQuality::unavailable);
    EXPECT_EQ(qualityFromStored("inferred"), HistoricalValueQuality::inferred);
    EXPECT_THROW(decodeRawValue<PowerSessionMode>(nlohmann::json("forceDischarge")), DecodingError);
    // A JSON value of the wrong type raises the same DecodingError as an unknown string, so one
    // handler covers both.
    EXPECT_THROW(decodeRawValue<HistoryTimeScale>(nlohmann::json(1)), DecodingError);
}

// Each window is a fixed number of seconds. Even today means 86'400 s, which is 24 hours, and not
// the time since midnight.
TEST(HistoryEnumsTest, TimeScaleLabelsAndWindows) {
    using T = HistoryTimeScale;
    struct Case {
        T scale;
        const char* display;
        const char* window;
        long seconds;
    } cases[] = {
        {T::tenMinutes, "10m", "last 10 min", 600},
        {T::oneHour, "1h", "last hour", 3'600},
        {T::twelveHours, "12h", "last 12 hours", 43'200},
        {T::today, "24h", "last 24 hours", 86'400},
        {T::sevenDays, "7d", "last 7 days", 604'800},
        {T::thirtyDays, "30d", "last 30 days", 2'592'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(displayLabel(c.scale), c.display);
        EXPECT_EQ(windowLabel(c.scale), c.window);
        EXPECT_EQ(window(c.scale).count(), c.seconds);
    }
}

// Taken together the rows fix the precedence rejected, legacy, estimated, inferred, measured,
// unavailable. Position in the list does not matter: {measured, inferred} gives inferred although
// it comes second. An empty list gives unavailable, the same as a list holding nothing else.
TEST(HistoryEnumsTest, SummarizedQualityTakesTheFirstPresentByPrecedence) {
    using Q = HistoricalValueQuality;
    struct Case {
        std::vector<Q> grades;
        Q expected;
    } cases[] = {
        {{}, Q::unavailable},
        {{Q::unavailable, Q::unavailable}, Q::unavailable},
        {{Q::measured, Q::unavailable}, Q::measured},
        {{Q::measured, Q::inferred}, Q::inferred},
        {{Q::inferred, Q::estimated, Q::measured}, Q::estimated},
        {{Q::estimated, Q::legacy}, Q::legacy},
        {{Q::measured, Q::legacy, Q::rejected, Q::estimated}, Q::rejected},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        // The rows have no names, so the trace shows the zero-based index of the failing one.
        SCOPED_TRACE(row);
        EXPECT_EQ(summarizedQuality(cases[row].grades), cases[row].expected);
    }
}

TEST(HistoryEnumsTest, EveryPhaseMapsToItsSessionMode) {
    using P = PowerPhase;
    using M = PowerSessionMode;
    // Several phases share a mode: full and the three hold phases all become holding, and
    // bootSurge counts as supplementing. With no battery the result is legacy, unless the
    // force-discharge flag is set.
    struct Case {
        P phase;
        M mode;
    } cases[] = {
        {P::draining, M::battery},        {P::charging, M::charging},
        {P::trickleCharge, M::charging},  {P::full, M::holding},
        {P::onHold, M::holding},          {P::chargeLimitHold, M::holding},
        {P::thermalHold, M::holding},     {P::supplementing, M::supplementing},
        {P::bootSurge, M::supplementing}, {P::noBattery, M::legacy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.phase));
        EXPECT_EQ(classifySessionMode(c.phase, false), c.mode);
        EXPECT_EQ(classifySessionMode(c.phase, true), M::forceDischarge)
            << "force discharge wins over every phase, noBattery included";
    }
}

}  // namespace
}  // namespace pelmox
