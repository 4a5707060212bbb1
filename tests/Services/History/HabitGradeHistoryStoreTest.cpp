/*
 * Drives a store of habit grades that keeps one snapshot per local day, using a defaults file in a
 * temporary folder, a clock the tests can set and New York as the time zone. The tests write
 * through record, which returns the list as it stands after the write, and compare it with loadAll
 * or with the JSON text under the key. Some put a damaged value there first, to see what a later
 * record keeps. The store takes the defaults and the clock, and the defaults take the folder, so
 * the fixture declares them in that order.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Models/History/UnixTime.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Insights/HabitGradeHistoryStore.h"
#include "Support/ScopedTimeZone.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using json = nlohmann::json;

constexpr double kGradeNow = 1717156800;  // 2024-05-31T12:00:00Z
constexpr double kDay = 86400;
constexpr const char* kKey = "pelmox.habitGradeHistory.v1";

WallTime gradedAt(double seconds) { return *dateFromUnixSeconds(seconds); }

HabitGradeSnapshot snapshot(double seconds, std::string grade) {
    return {gradedAt(seconds), std::move(grade), {{"Charge Depth", "80/100"}, {"Data Confidence", "50% \u00B7 3 temp days"}}};
}

std::vector<std::string> grades(const std::vector<HabitGradeSnapshot>& list) {
    std::vector<std::string> result;
    for (const auto& kept : list) result.push_back(kept.grade);
    return result;
}

class HabitGradeHistoryStoreTest : public ::testing::Test {
protected:
    test::ScopedTimeZone zone_{"America/New_York"};
    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(gradedAt(kGradeNow));
    HabitGradeHistoryStore store{defaults, kKey, 365, clock};
};

TEST_F(HabitGradeHistoryStoreTest, OneSnapshotPerLocalDayInTimeOrder) {
    // 2024-05-30 local (New York) is 04:00Z on the 30th to 04:00Z on the 31st.
    store.record(snapshot(kGradeNow - kDay, "B"));
    store.record(snapshot(kGradeNow - 3 * kDay, "C"));        // an older day, recorded later
    // This one is seven hours earlier than B and yet replaces it: within a day the snapshot
    // recorded last wins, not the one with the latest time.
    store.record(snapshot(kGradeNow - kDay - 7 * 3600, "B+"));  // 01:00 local on the 30th: same day
    const auto list = store.record(snapshot(kGradeNow, "A"));

    EXPECT_EQ(grades(list), (std::vector<std::string>{"C", "B+", "A"}));
    EXPECT_EQ(store.loadAll(), list);

    // 23:30Z on the 31st is still the 31st in New York; 04:30Z on June 1st is not.
    EXPECT_EQ(grades(store.record(snapshot(kGradeNow + 11.5 * 3600, "A-"))),
              (std::vector<std::string>{"C", "B+", "A-"}));
    // 04:30Z is 00:30 on June 1st in New York, so A+ opens a new day instead of replacing A-. Both
    // lie ahead of the clock, which still stands at kGradeNow, and are kept.
    EXPECT_EQ(grades(store.record(snapshot(kGradeNow + 16.5 * 3600, "A+"))),
              (std::vector<std::string>{"C", "B+", "A-", "A+"}));
}

TEST_F(HabitGradeHistoryStoreTest, KeepsThreeHundredSixtyFiveDays) {
    EXPECT_TRUE(store.record(snapshot(kGradeNow - 366 * kDay, "F")).empty());
    EXPECT_TRUE(store.loadAll().empty());
    store.record(snapshot(kGradeNow - 364 * kDay, "D"));
    // Sixty seconds inside the 365 days is enough to stay. D+ is older than D and so comes first,
    // though it was recorded second.
    EXPECT_EQ(grades(store.record(snapshot(kGradeNow - 365 * kDay + 60, "D+"))), (std::vector<std::string>{"D+", "D"}));

    // Two days on, D is 366 days old and D+ nearly 367, so the next record drops both.
    clock->setWallTime(gradedAt(kGradeNow + 2 * kDay));
    EXPECT_EQ(grades(store.record(snapshot(kGradeNow + 2 * kDay, "B"))), (std::vector<std::string>{"B"}));
}

TEST_F(HabitGradeHistoryStoreTest, StoredFormIsJsonTextWithReferenceDateSeconds) {
    const auto recorded = snapshot(kGradeNow + 0.5, "B-");
    store.record(recorded);
    const auto stored = defaults.string(kKey);
    ASSERT_TRUE(stored.has_value());
    const json list = json::parse(*stored);
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 1u);
    // 1717156800.5 - 978307200 = 738849600.5: the stored number counts from the reference date and
    // keeps the half second.
    EXPECT_DOUBLE_EQ(list[0]["timestamp"].get<double>(), kGradeNow + 0.5 - 978307200);
    EXPECT_EQ(list[0]["grade"], "B-");
    EXPECT_EQ(list[0]["factors"]["Charge Depth"], "80/100");

    // Another store on the same file reads it back.
    UserDefaults again(dir / "defaults.json");
    HabitGradeHistoryStore reader(again, kKey, 365, clock);
    ASSERT_EQ(reader.loadAll().size(), 1u);
    EXPECT_EQ(reader.loadAll()[0].grade, "B-");
    EXPECT_NEAR(secondsBetween(recorded.timestamp, reader.loadAll()[0].timestamp), 0, 1e-6);
}

TEST_F(HabitGradeHistoryStoreTest, DamagedElementsAreDroppedAndTheRestKept) {
    const double t = kGradeNow - 978307200;
    const json list = json::array({
        {{"timestamp", t - 2 * kDay}, {"grade", "C"}, {"factors", json::object()}},
        {{"timestamp", t - kDay}, {"grade", "B"}},                                        // no factors
        {{"timestamp", "yesterday"}, {"grade", "B"}, {"factors", json::object()}},        // not a number
        {{"timestamp", t - kDay}, {"grade", "B"}, {"factors", {{"Charge Depth", 80}}}},  // not a text
        42,
        {{"timestamp", t - kDay / 2}, {"grade", "B+"}, {"factors", {{"Temperature", "90/100"}}}},
    });
    defaults.set(kKey, list.dump());

    // Two of the six elements survive: an empty factors object is accepted, a missing one is not.
    EXPECT_EQ(grades(store.loadAll()), (std::vector<std::string>{"C", "B+"}));
    // B+ lies at midnight UTC, which is 20:00 on the 30th in New York, so A on the 31st does not
    // replace it.
    EXPECT_EQ(grades(store.record(snapshot(kGradeNow + 60, "A"))), (std::vector<std::string>{"C", "B+", "A"}));
    EXPECT_FALSE(defaults.value(store.unreadableKey()).has_value());
}

TEST_F(HabitGradeHistoryStoreTest, ValueThatIsNoListIsKeptAsideBeforeItIsReplaced) {
    struct Case {
        const char* name;
        json stored;
    };
    const Case cases[] = {
        {"not JSON", "not json ["},
        {"an object", json({{"grade", "A"}}).dump()},
        {"not text", json::array({1, 2})},
        {"a number", 7},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        defaults.remove(store.unreadableKey());
        defaults.set(kKey, row.stored);
        EXPECT_TRUE(store.loadAll().empty());
        EXPECT_EQ(grades(store.record(snapshot(kGradeNow, "A"))), std::vector<std::string>{"A"});
        // The copy has the type it was stored with: the 7 comes back as a number, not as text.
        EXPECT_EQ(defaults.value(store.unreadableKey()), row.stored);
        EXPECT_EQ(grades(store.loadAll()), std::vector<std::string>{"A"});
    }
}

TEST_F(HabitGradeHistoryStoreTest, ConcurrentRecordsLoseNothing) {
    constexpr int kThreads = 6;
    constexpr int kDaysEach = 8;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int i = 0; i < kDaysEach; ++i) {
                // The day offsets run from 0 to 47 without a repeat and stay within the 365 days,
                // so 48 entries must remain. A record that read the list before another thread's
                // write and wrote it back afterwards would lose a day.
                store.record(snapshot(kGradeNow - (thread * kDaysEach + i) * kDay, "B"));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(store.loadAll().size(), static_cast<std::size_t>(kThreads * kDaysEach));
}

}  // namespace
}  // namespace pelmox
