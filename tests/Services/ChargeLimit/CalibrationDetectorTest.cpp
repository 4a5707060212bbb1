/*
 * Tests when CalibrationDetector fires: the battery has to charge at or above an inferred limit
 * below 100 for 30 seconds, one unbroken stretch fires once, and a stored fire time blocks the
 * next for 24 hours. The fixture moves a virtual clock by hand, sends readings and limits, and
 * pumps the main queue after each input so that the outcome is settled before a check. Settings
 * outlive the detector, which lets start() stand for a restart.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "Models/Settings/SettingsCoder.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/ChargeLimit/CalibrationDetector.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

class CalibrationDetectorTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // A new detector, as after a restart: the stored time is all it knows.
    void start() {
        // The old connection and detector are released before a new one is created, so the fixture
        // never holds two detectors on the same inputs.
        subscription.reset();
        detector.reset();
        CalibrationDetector::Inputs inputs;
        inputs.limits = limit.publisher();
        inputs.states = ValuePublisher<PowerState>::fromSignal(states);
        inputs.settings = &settings;
        inputs.mainQueue = mainQueue;
        inputs.clock = clock;
        detector = CalibrationDetector::create(std::move(inputs));
        subscription = detector->calibrationFires.connect([this] {
            ++fires;
            // Copied inside the handler, because a check after the signal could not tell whether
            // the time was stored before or after it.
            storedAtFire = settings.settings.get().calibrationToastLastFiredAt;
        });
        // Runs what creation put on the main queue, so the detector is settled before the first
        // reading.
        mainQueue->pump();
    }

    // One reading at the clock's time, `after` from the previous one.
    void readingAfter(Duration after, double percent, bool charging = true) {
        clock->advance(after);
        PowerState state;
        state.batteryPercentage = percent;
        state.isCharging = charging;
        states.emit(state);
        mainQueue->pump();
    }

    void setLimit(InferredLimit value) {
        limit.send(value);
        mainQueue->pump();
    }

    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    // The detector is given a plain pointer to this object, so it has to be declared before the
    // detector and thus destroyed after it.
    SettingsManager settings{defaults};
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    CurrentValueSubject<InferredLimit> limit{InferredLimit::inferred(80)};
    Signal<PowerState> states;
    std::shared_ptr<CalibrationDetector> detector;
    Subscription subscription;
    int fires = 0;
    std::optional<WallTime> storedAtFire;
};

TEST_F(CalibrationDetectorTest, FiresOnceAfterThirtySecondsAndStoresTheTimeFirst) {
    readingAfter(0s, 81);
    readingAfter(20s, 81);
    EXPECT_EQ(fires, 0);
    // 20 s was too short and 31 s is enough. The step from 81 to 82 does not restart the dwell, as
    // both are above 80.
    readingAfter(11s, 82);
    EXPECT_EQ(fires, 1);
    ASSERT_TRUE(storedAtFire.has_value()) << "written before the signal";
    EXPECT_EQ(*storedAtFire, clock->now());
    const auto saved = SettingsCoder::decode(nlohmann::json::parse(*defaults.string(SettingsManager::key)), clock->now());
    ASSERT_TRUE(saved.settings.calibrationToastLastFiredAt.has_value()) << "and saved";
    // The value in memory must match exactly, while the saved one may differ by under 1 ms, which
    // leaves room for rounding in its JSON form.
    EXPECT_LT(std::chrono::abs(*saved.settings.calibrationToastLastFiredAt - clock->now()), 1ms);
}

TEST_F(CalibrationDetectorTest, NonQualifyingReadingRestartsTheDwell) {
    readingAfter(0s, 81);
    readingAfter(20s, 81, false);
    readingAfter(11s, 81);  // 31 s, but the dwell began again just now
    EXPECT_EQ(fires, 0);
    // 29 s after the restart is still too early, and one more second makes exactly 30, which
    // counts.
    readingAfter(29s, 81);
    EXPECT_EQ(fires, 0);
    readingAfter(1s, 81);
    EXPECT_EQ(fires, 1);
}

TEST_F(CalibrationDetectorTest, QualifyingNeedsALimitBelowOneHundredAndChargingAtOrAboveIt) {
    struct Row {
        const char* name;
        InferredLimit limit;
        double percent;
        bool charging;
        bool fires;
    };
    const Row rows[] = {
        {"79.5 rounds to 80", InferredLimit::inferred(80), 79.5, true, true},
        {"79.4 stays below", InferredLimit::inferred(80), 79.4, true, false},
        {"not charging", InferredLimit::inferred(80), 90, false, false},
        {"limit 100", InferredLimit::inferred(100), 100, true, false},
        {"unknown limit", InferredLimit::unknown(), 100, true, false},
        {"NaN percentage", InferredLimit::inferred(80), std::numeric_limits<double>::quiet_NaN(), true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the cooldown from the first row, which fires, would silence the later rows
        // and they would pass for the wrong reason.
        settings.settings.modify([](PelmoxSettings& s) { s.calibrationToastLastFiredAt.reset(); });
        fires = 0;
        setLimit(row.limit);
        start();
        readingAfter(0s, row.percent, row.charging);
        readingAfter(30s, row.percent, row.charging);
        EXPECT_EQ(fires, row.fires ? 1 : 0);
        readingAfter(1s, 50, false);  // end the condition for the next row
    }
}

TEST_F(CalibrationDetectorTest, StaysSilentUntilTheConditionEndsEvenAfterADay) {
    readingAfter(0s, 81);
    readingAfter(30s, 81);
    ASSERT_EQ(fires, 1);
    // 30 hours is longer than the cooldown, so the silence here comes from the condition never
    // having ended. One reading without charging ends it, and a new 30 s dwell then fires.
    for (int hour = 0; hour < 30; ++hour) readingAfter(1h, 81);
    EXPECT_EQ(fires, 1);
    readingAfter(1s, 81, false);
    readingAfter(1s, 81);
    readingAfter(30s, 81);
    EXPECT_EQ(fires, 2);
}

TEST_F(CalibrationDetectorTest, CooldownFromAnEarlierRunHoldsForTwentyFourHours) {
    struct Row {
        Duration sinceLastFire;
        bool fires;
    };
    // Each row is judged 30 s after its restart, so the first is at 23 h 30 s and still blocked,
    // the second just past 24 h. The negative row stores a time one hour in the future, as after
    // the clock was set back, and that must not block.
    for (const Row& row : {Row{23h, false}, Row{24h, true}, Row{-1h, true}}) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::hours>(row.sinceLastFire).count());
        const WallTime lastFired = clock->now() - row.sinceLastFire;
        settings.settings.modify([&](PelmoxSettings& s) { s.calibrationToastLastFiredAt = lastFired; });
        fires = 0;
        start();
        readingAfter(0s, 85);
        readingAfter(30s, 85);
        EXPECT_EQ(fires, row.fires ? 1 : 0);
        readingAfter(1s, 85, false);
    }
}

TEST_F(CalibrationDetectorTest, LimitChangesAreEvaluatedToo) {
    setLimit(InferredLimit::inferred(100));
    readingAfter(0s, 90);
    // These 31 s pass under a limit of 100, where nothing qualifies. Were they counted, the new
    // limit would fire at once.
    clock->advance(31s);
    setLimit(InferredLimit::inferred(90));  // the dwell starts here
    EXPECT_EQ(fires, 0);
    readingAfter(30s, 90);
    EXPECT_EQ(fires, 1);
}

}  // namespace
}  // namespace pelmox
