/*
 * Checks how a charge limit is worked out from three sources. The system preference comes first
 * unless the helper is enabled, then the median of percentages held on external power, then a
 * percentage found in the power-source text while the gate is paused. The fixture feeds readings,
 * gate states and the helper flag through publishers, and its immediate scheduler makes limit()
 * current after each of them without pumping a queue. Preference and power-source reads are cached
 * until the virtual clock has moved 30 s or the gate changes, so a test that alters a stored value
 * must do one of these before the new value counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Logging/Logger.h"
#include "Services/ChargeLimit/ChargeLimitInferrer.h"
#include "Support/FakePowerSources.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// Answers for the system charge limit alone and counts the reads, which is how the tests see
// whether a value came from the cache.
class FakePreferences final : public SystemPreferences {
public:
    std::optional<PropertyValue> value(std::string_view domain, std::string_view key) const override {
        // Counted before the key is checked, so a read of another key would show up too. The
        // counter is mutable because value() is const.
        ++reads;
        if (domain != systemChargeLimitDomain || key != systemChargeLimitKey) return std::nullopt;
        return stored;
    }
    std::optional<PropertyValue> stored;
    mutable int reads = 0;
};

class ChargeLimitInferrerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // "AC Power" holds no percentage, so the text source gives nothing until a test replaces
        // it.
        powerSources->sources = {test::FakePowerSources::battery({{"Power Source State", "AC Power"}})};
        ChargeLimitInferrer::Inputs inputs;
        inputs.states = ValuePublisher<PowerState>::fromSignal(states);
        inputs.gateState = gate.publisher();
        // The probe reads the fixture's `preferences` at each call, so a test can change `stored`
        // after the inferrer has been created.
        inputs.defaultsProbe = [this] { return ChargeLimitInferrer::readDefaults(preferences); };
        inputs.helperEnabled = helperEnabled.publisher();
        inputs.scheduler = std::make_shared<ImmediateChargeLimitScheduler>(mainQueue);
        inputs.powerSources = powerSources;
        inputs.clock = clock;
        inferrer = ChargeLimitInferrer::create(std::move(inputs));
        // Subscribing delivers the current limit at once, so `published` starts with one entry,
        // unknown.
        subscription = inferrer->limitPublisher().subscribe([this](const InferredLimit& limit) { published.push_back(limit); });
    }

    // On external power but not charging: the one combination that is taken as a sample.
    void held(double percent) { reading(percent, true, false); }
    void reading(double percent, bool external, bool charging) {
        PowerState state;
        state.batteryPercentage = percent;
        state.externalConnected = external;
        state.isCharging = charging;
        states.emit(state);
    }

    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<test::FakePowerSources> powerSources = std::make_shared<test::FakePowerSources>();
    FakePreferences preferences;
    Signal<PowerState> states;
    // Starts paused, so held readings count from the first one without a gate change.
    CurrentValueSubject<ChargeGateState> gate{ChargeGateState::paused};
    CurrentValueSubject<bool> helperEnabled{false};
    // Declared after the preferences and publishers it uses, so it is destroyed before them.
    std::shared_ptr<ChargeLimitInferrer> inferrer;
    Subscription subscription;
    std::vector<InferredLimit> published;
};

TEST(InferredLimitTest, EqualityAndText) {
    EXPECT_EQ(InferredLimit::inferred(80), InferredLimit::inferred(80));
    EXPECT_NE(InferredLimit::inferred(80), InferredLimit::inferred(85));
    EXPECT_NE(InferredLimit::inferred(80), InferredLimit::unknown());
    EXPECT_EQ(InferredLimit::unknown(), InferredLimit::unknown());
    EXPECT_EQ(InferredLimit::inferred(85).text(), "inferred(85)");
    EXPECT_EQ(InferredLimit::unknown().text(), "unknown");
}

TEST(ChargeLimitInferrerStatics, SnapsParsesAndReadsThePreference) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct SnapRow {
        double value;
        std::optional<int> expected;
    };
    // Limits lie on steps of 5 with a small tolerance. 84.5 is 0.5 from 85 and snaps to it, while
    // 82 is 2 away from 80 and gives unknown. NaN and infinity must give unknown as well. 100 is a
    // valid step here, unlike in readDefaults() below.
    for (const SnapRow& row : std::vector<SnapRow>{
             {80, 80}, {84.5, 85}, {79.5, 80}, {82, std::nullopt}, {100, 100}, {nan, std::nullopt}, {inf, std::nullopt}}) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(ChargeLimitInferrer::snapToBucket(row.value).percent(), row.expected);
    }

    struct TextRow {
        const char* text;
        std::optional<int> expected;
    };
    // The first percentage in the text decides, with or without a space before the sign. It must
    // also be a possible limit: 82 is not on a step, and 5 is a multiple of five but too low to be
    // accepted.
    for (const TextRow& row : std::vector<TextRow>{{"Charging on hold at 85 %", 85},
                                                    {"80%", 80},
                                                    {"limit 100%", 100},
                                                    {"82%", std::nullopt},
                                                    {"5%", std::nullopt},
                                                    {"AC Power", std::nullopt},
                                                    {"held at 85%, then 90%", 85}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ChargeLimitInferrer::parseBucket(row.text).percent(), row.expected);
    }

    struct PreferenceRow {
        std::optional<PropertyValue> stored;
        std::optional<int> expected;
    };
    FakePreferences preferences;
    // Stricter than snapping alone: 99.5 would snap to 100, and 100 in the preference means that
    // no limit is set, so both give unknown. A number stored as text is not converted.
    for (const PreferenceRow& row : std::vector<PreferenceRow>{{PropertyValue(80), 80},
                                                                {PropertyValue(85.2), 85},
                                                                {PropertyValue(100), std::nullopt},
                                                                {PropertyValue(99.5), std::nullopt},
                                                                {PropertyValue(82), std::nullopt},
                                                                {PropertyValue("80"), std::nullopt},
                                                                {PropertyValue(nan), std::nullopt},
                                                                {std::nullopt, std::nullopt}}) {
        preferences.stored = row.stored;
        EXPECT_EQ(ChargeLimitInferrer::readDefaults(preferences).percent(), row.expected);
    }
}

TEST_F(ChargeLimitInferrerTest, MedianOfSixHeldPercentagesGivesTheLimit) {
    for (double percent : {79.0, 80.0, 80.0, 81.0, 80.0}) held(percent);
    EXPECT_TRUE(inferrer->limit().isUnknown()) << "five samples are not enough";
    // The sixth sample makes an estimate possible. Sorted, they are 79, 80, 80, 80, 80.4, 81, and
    // the middle two give 80.
    held(80.4);
    EXPECT_EQ(inferrer->limit(), InferredLimit::inferred(80));
    EXPECT_EQ(published.back(), InferredLimit::inferred(80));
}

TEST_F(ChargeLimitInferrerTest, OnlyHeldReadingsOnExternalPowerAreSampled) {
    // Five samples, one short of an estimate. If any of the three readings that follow were
    // counted, the limit would be known too early.
    for (int i = 0; i < 5; ++i) held(90);
    reading(90, true, true);    // charging
    reading(90, false, false);  // on battery
    reading(std::numeric_limits<double>::quiet_NaN(), true, false);
    EXPECT_TRUE(inferrer->limit().isUnknown());
    held(90);
    EXPECT_EQ(inferrer->limit(), InferredLimit::inferred(90));
}

TEST_F(ChargeLimitInferrerTest, WindowKeepsTwelveAndAnotherGateStateEmptiesIt) {
    // Six readings of 70 and six of 95 fill the window. The middle two are 70 and 95, so the
    // median is 82.5.
    for (int i = 0; i < 12; ++i) held(i < 6 ? 70 : 95);
    EXPECT_TRUE(inferrer->limit().isUnknown()) << "median 82.5 matches no bucket";
    held(95);  // the 13th drops the oldest 70: median 95
    EXPECT_EQ(inferrer->limit(), InferredLimit::inferred(95));

    gate.send(ChargeGateState::charging);
    EXPECT_TRUE(inferrer->limit().isUnknown());
    gate.send(ChargeGateState::paused);
    // Samples left from before would show here: seven 95s and these five 85s would fill the window
    // and give 95 instead of unknown.
    for (int i = 0; i < 5; ++i) held(85);
    EXPECT_TRUE(inferrer->limit().isUnknown()) << "a new paused period starts from nothing";
    held(85);
    EXPECT_EQ(inferrer->limit(), InferredLimit::inferred(85));
}

TEST_F(ChargeLimitInferrerTest, MedianBetweenBucketsFallsBackToPowerSourceText) {
    for (double percent : {85.0, 85.0, 85.0, 90.0, 90.0, 90.0}) held(percent);
    EXPECT_TRUE(inferrer->limit().isUnknown()) << "87.5 is 2.5 from 85 and 90";
    powerSources->sources = {test::FakePowerSources::battery({{"Power Source State", "Charging paused at 90 %"}})};
    clock->advance(30s);  // past the power-sources cache
    // The new sample falls in the middle of three 85s and three 90s, so the median stays at 87.5
    // and matches no step. Only then is the text asked, which says 90.
    held(87.5);
    EXPECT_EQ(inferrer->limit(), InferredLimit::inferred(90));
}

TEST_F(ChargeLimitInferrerTest, PowerSourceTextCountsOnlyWhileThePauseHolds) {
    // The percentage sits under a different key than in the test above; the text is found under
    // either.
    powerSources->sources = {test::FakePowerSources::battery({{"Battery Provides Time Remaining", "80%"}})};
    gate.send(ChargeGateState::charging);
    held(80);
    EXPECT_TRUE(inferrer->limit().isUnknown());
    gate.send(ChargeGateState::paused);
    // Far fewer than six samples exist, so this answer comes from the text alone. The gate change
    // is enough to evaluate again; no new reading is needed.
    EXPECT_EQ(inferrer->limit(), InferredLimit::inferred(80));
}

TEST_F(ChargeLimitInferrerTest, SystemPreferenceWinsUnlessTheHelperIsEnabled) {
    preferences.stored = PropertyValue(85);
    gate.send(ChargeGateState::charging);  // a gate change forgets the cached reading
    // The preference counts in the charging state too, unlike the power-source text.
    EXPECT_EQ(inferrer->limit(), InferredLimit::inferred(85));

    helperEnabled.send(true);
    const int readsBefore = preferences.reads;
    gate.send(ChargeGateState::paused);
    for (int i = 0; i < 6; ++i) held(95);
    EXPECT_EQ(preferences.reads, readsBefore) << "the preference is not read while the helper is enabled";
    EXPECT_EQ(inferrer->limit(), InferredLimit::inferred(95));

    // Switching the helper off evaluates at once, and the preference wins again over the six
    // samples of 95.
    helperEnabled.send(false);
    EXPECT_EQ(inferrer->limit(), InferredLimit::inferred(85));
    preferences.stored = PropertyValue(82);
    // The cache has to expire by time here. A gate change would also drop it, but would empty the
    // window of 95s that the last check relies on.
    clock->advance(30s);
    held(95);
    EXPECT_EQ(inferrer->limit(), InferredLimit::inferred(95)) << "82 is no step: the estimate decides";
}

TEST_F(ChargeLimitInferrerTest, SystemReadsAreCachedForThirtySeconds) {
    const int start = preferences.reads;
    // Readings arrive at 0, 2, ... 18 s, and the clock ends at 20 s. The further 10 s bring the
    // cached value to exactly 30 s, which already counts as expired.
    for (int i = 0; i < 10; ++i) {
        held(50);
        clock->advance(2s);
    }
    EXPECT_EQ(preferences.reads, start) << "read when the inputs arrived, at 0 s";
    clock->advance(10s);
    held(50);
    EXPECT_EQ(preferences.reads, start + 1);
    // The cached value was read just now, so the extra read can only come from the gate change.
    gate.send(ChargeGateState::unknown);
    EXPECT_EQ(preferences.reads, start + 2) << "a gate change forgets the cache";
}

TEST_F(ChargeLimitInferrerTest, FlipsArePublishedEachTimeButLoggedOncePerMinute) {
    LogCapture logs;
    for (int i = 0; i < 4; ++i) {
        preferences.stored = PropertyValue(i % 2 == 0 ? 80 : 90);
        // The gate is already paused, so it goes through another state to make both sends real
        // changes. The second one finds the same preference, and an equal limit is not published
        // again.
        gate.send(ChargeGateState::unknown);  // each gate change forgets the cache
        gate.send(ChargeGateState::paused);
        clock->advance(5s);
    }
    // All four changes fall within 15 s of virtual time, well inside the minute that allows a
    // single log line.
    EXPECT_EQ(published.size(), 5u) << "unknown, then 80, 90, 80, 90";
    EXPECT_EQ(logs.count(LogLevel::debug, "inferred limit"), 1u);
}

TEST_F(ChargeLimitInferrerTest, MainQueueSchedulerDefersWorkToTheMainQueue) {
    // The reading stream, the helper flag and the power sources are left unset; the inferrer works
    // from the gate and the probe alone.
    ChargeLimitInferrer::Inputs inputs;
    CurrentValueSubject<ChargeGateState> otherGate{ChargeGateState::paused};
    inputs.gateState = otherGate.publisher();
    inputs.defaultsProbe = [] { return InferredLimit::inferred(95); };
    inputs.scheduler = std::make_shared<MainQueueChargeLimitScheduler>(mainQueue);
    inputs.clock = clock;
    auto deferred = ChargeLimitInferrer::create(std::move(inputs));
    EXPECT_TRUE(deferred->limit().isUnknown()) << "nothing is computed in the initialiser";
    // Runs the evaluation that creation only queued. The probe's 95 is then taken.
    mainQueue->pump();
    EXPECT_EQ(deferred->limit(), InferredLimit::inferred(95));
}

}  // namespace
}  // namespace pelmox
