// The bucketed series of the top consumers and the per-identifier summaries.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Models/History/UnixTime.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Services/History/EnergyStore.h"
#include "Services/History/EnergyTestSupport.h"
#include "Services/History/HistoryMaintenance.h"

namespace pelmox {
namespace {

using test::at;
using test::energyRecord;
using test::SqliteFile;
using test::StoreHome;

// Per identifier, (seconds after the test epoch, watts).
using PlainSeries = std::map<std::string, std::vector<std::pair<double, double>>>;

// Turns wall times into seconds after the test epoch, so that expected values can be written as
// small literals. An identifier is added along with its first point, so one that came back with no
// points would be missing from the result.
PlainSeries plain(const EnergySeries& series) {
    PlainSeries result;
    for (const auto& [identifier, points] : series) {
        for (const auto& [date, watts] : points) {
            result[identifier].emplace_back(secondsBetween(test::energyEpoch(), date), watts);
        }
    }
    return result;
}

// Equal sizes plus a lookup of each expected identifier rule out extra ones as well. A failed
// ASSERT leaves only this helper, and the calling test goes on with its next case. The time
// tolerance can be widened by the caller, while the watts tolerance is fixed.
void expectNear(const PlainSeries& actual, const PlainSeries& expected,
                double timeTolerance = 1e-6) {
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [identifier, points] : expected) {
        SCOPED_TRACE(identifier);
        ASSERT_TRUE(actual.contains(identifier));
        const auto& got = actual.at(identifier);
        ASSERT_EQ(got.size(), points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(got[i].first, points[i].first, timeTolerance) << "point " << i;
            EXPECT_NEAR(got[i].second, points[i].second, 1e-9) << "point " << i;
        }
    }
}

// Makes the observed duration a required argument, because it is the weight in a bucket's mean.
// The energy decides the rank among the top consumers and does not enter the point's watts.
TrackedEnergyRecord weighted(std::string id, double seconds, double watts, double observed,
                             double energyWh = 1) {
    return energyRecord(std::move(id), seconds, watts, observed, energyWh);
}

TEST(EnergySeriesTest, BucketsWeightingAndTopConsumers) {
    struct Case {
        const char* name;
        std::vector<TrackedEnergyRecord> records;
        // Seconds after the test epoch. Both ends belong to the range, as the row exactly at 100
        // in the second case shows.
        double from, to;
        int maxPoints, topN;
        PlainSeries expected;
    };
    // Worked values: 10 s over 200 points would be 0.05 s a bucket, yet the rows at 0.2 and 0.7
    // merge into (0.45, 3), so the width stops at 1 s. With weights 30 and 10, the time is (10*30
    // + 20*10)/40 = 12.5 and the watts (2*30 + 8*10)/40 = 3.5; the 100 W row of weight 0 changes
    // neither. In the top-two case, c has 1 Wh inside the range; its 100 Wh at second 500 would
    // put it first if it counted.
    const std::vector<Case> cases = {
        {"a 10 s range in 200 points uses 1 s buckets",
         {weighted("a", 0.2, 2, 10), weighted("a", 0.7, 4, 10), weighted("a", 1.5, 6, 10)},
         0, 10, 200, 6,
         {{"a", {{0.45, 3}, {1.5, 6}}}}},
        {"no point budget is one bucket, plus one for a row exactly at the end",
         {weighted("a", 1, 2, 10), weighted("a", 50, 4, 10), weighted("a", 100, 8, 10)},
         0, 100, 0, 6,
         {{"a", {{25.5, 3}, {100, 8}}}}},
        {"a negative budget behaves as 1",
         {weighted("a", 1, 2, 10), weighted("a", 50, 4, 10)},
         0, 100, -7, 6,
         {{"a", {{25.5, 3}}}}},
        {"rows without observed time carry no weight beside rows with it",
         {weighted("a", 10, 2, 30), weighted("a", 20, 8, 10), weighted("a", 15, 100, 0)},
         0, 99, 1, 6,
         {{"a", {{12.5, 3.5}}}}},
        {"a bucket without observed time is the plain mean",
         {weighted("a", 10, 2, 0), weighted("a", 20, 4, 0)},
         0, 99, 1, 6,
         {{"a", {{15, 3}}}}},
        {"empty buckets stay gaps",
         {weighted("a", 50, 1, 10), weighted("a", 450, 2, 10), weighted("a", 950, 3, 10)},
         0, 1000, 10, 6,
         {{"a", {{50, 1}, {450, 2}, {950, 3}}}}},
        {"only the top N by energy, rows outside the range ignored",
         {weighted("a", 10, 1, 10, 5), weighted("b", 10, 2, 10, 3), weighted("c", 10, 3, 10, 1),
          weighted("c", 500, 3, 10, 100)},
         0, 100, 200, 2,
         {{"a", {{10, 1}}}, {"b", {{10, 2}}}}},
        {"no rows in the range", {weighted("a", 500, 1, 10)}, 0, 100, 200, 6, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new store for each case, because the cases reuse the identifier "a" and the same
        // seconds, and leftover rows would shift the means.
        StoreHome home;
        auto store = home.open();
        test::insertEnergy(*store, EnergyHistoryKind::processes, row.records);
        expectNear(plain(store->energy().queryProcessEnergy(at(row.from), at(row.to), row.maxPoints,
                                                   row.topN)),
                   row.expected);
    }
}

// Rows go in as agents only. The process queries must then find nothing, and the agent queries
// must find the row, for the series and the summaries alike.
TEST(EnergySeriesTest, EachKindReadsItsOwnTable) {
    StoreHome home;
    auto store = home.open();
    test::insertEnergy(*store, EnergyHistoryKind::agents, {weighted("claude", 10, 4, 10)});
    EXPECT_TRUE(store->energy().queryProcessEnergy(at(0), at(100), 200, 6).empty());
    expectNear(plain(store->energy().queryAIAgentEnergy(at(0), at(100), 200, 6)), {{"claude", {{10, 4}}}});
    EXPECT_TRUE(store->energy().queryProcessEnergySummaries(at(0), at(100), 500).empty());
    ASSERT_EQ(store->energy().queryAIAgentEnergySummaries(at(0), at(100), 500).size(), 1u);
}

// Gives lookup by name at the cost of the order, so a test of the ranking has to look at the list
// itself. If an identifier came twice, the later summary would replace the earlier one.
std::map<std::string, TrackedEnergySummary> byIdentifier(
    const std::vector<TrackedEnergySummary>& summaries) {
    std::map<std::string, TrackedEnergySummary> result;
    for (const auto& summary : summaries) result[summary.identifier] = summary;
    return result;
}

// The order under test, worst first, is rejected, legacy, estimated, inferred, measured. A single
// row of a worse grade decides the whole summary, however many better rows stand beside it.
TEST(EnergySummariesTest, WorstQualityPresentWins) {
    using Q = HistoricalValueQuality;
    struct Case {
        const char* identifier;
        std::vector<Q> grades;
        Q expected;
    };
    // Ninety to one shows that the grade is not a majority vote or an average.
    std::vector<Q> rejectedAmongMeasured(90, Q::measured);
    rejectedAmongMeasured.push_back(Q::rejected);
    const std::vector<Case> cases = {
        {"one rejected, ninety measured", rejectedAmongMeasured, Q::rejected},
        {"legacy beats estimated", {Q::measured, Q::estimated, Q::legacy}, Q::legacy},
        {"estimated beats inferred", {Q::inferred, Q::estimated, Q::measured}, Q::estimated},
        {"inferred beats measured", {Q::measured, Q::inferred}, Q::inferred},
        {"measured alone", {Q::measured}, Q::measured},
        {"unavailable alone", {Q::unavailable}, Q::unavailable},
    };
    // One store serves all cases here, since each case has an identifier of its own and summaries
    // are made per identifier.
    StoreHome home;
    auto store = home.open();
    std::vector<TrackedEnergyRecord> batch;
    for (const auto& row : cases) {
        // The rows of a case differ in nothing but the grade, so time, energy and duration cannot
        // influence the outcome.
        for (Q grade : row.grades) batch.push_back(energyRecord(row.identifier, 10, 1, 60, 1, grade));
    }
    test::insertEnergy(*store, EnergyHistoryKind::processes, batch);
    SqliteFile file(home.databaseFile());
    // Written through a second connection, because the store's own insert takes the enum and could
    // not produce this text. The timestamp is at(10), inside the queried range.
    ASSERT_EQ(file.exec("INSERT INTO process_energy (timestamp, process_name, avg_cpu, avg_watts, "
                        "quality) VALUES (1700000010, 'unknown text', 1, 1, 'bogus')"),
              SQLITE_OK);

    const auto summaries = byIdentifier(store->energy().queryProcessEnergySummaries(at(0), at(100), 500));
    for (const auto& row : cases) {
        SCOPED_TRACE(row.identifier);
        ASSERT_TRUE(summaries.contains(row.identifier));
        EXPECT_EQ(summaries.at(row.identifier).quality, row.expected);
    }
    // A quality text that matches no grade is read as unavailable; the query neither fails nor
    // drops the row.
    EXPECT_EQ(summaries.at("unknown text").quality, Q::unavailable);
}

TEST(EnergySummariesTest, TotalsAverageWattsAndCoverage) {
    // Sets the fields that the totals are built from. The average watts stay at 1 in each row, so
    // an average taken from that column would differ from the expected one.
    auto row = [](std::string id, double observed, double missing, double energy, double ratio,
                  double peak) {
        auto record = energyRecord(std::move(id), 10, 1, observed, energy);
        record.missingDuration = missing;
        record.coverageRatio = ratio;
        record.peakWatts = peak;
        return record;
    };
    StoreHome home;
    auto store = home.open();
    test::insertEnergy(*store, EnergyHistoryKind::processes,
                       {row("x", 60, 30, 0.5, 0.9, 7), row("x", 120, 0, 1.0, 0, 3),
                        row("y", 60, 0, 2.0, 0.5, 1), row("z", 0, 0, 0.2, 0.7, 2)});
    const auto list = store->energy().queryProcessEnergySummaries(at(0), at(100), 500);
    // Has to be an ASSERT: the next lines index the list, and a shorter one would be read past its
    // end.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].identifier, "y");  // most energy first
    EXPECT_EQ(list[1].identifier, "x");
    const auto summaries = byIdentifier(list);

    const auto& x = summaries.at("x");
    // x sums its two rows: 0.5 + 1.0 Wh, 60 + 120 s observed and 30 + 0 s missing.
    EXPECT_DOUBLE_EQ(x.energyWh, 1.5);
    EXPECT_DOUBLE_EQ(x.observedDuration, 180);
    EXPECT_DOUBLE_EQ(x.missingDuration, 30);
    // Energy over observed time: 1.5 Wh * 3600 / 180 s = 30 W, although both rows carry an average
    // of 1 W.
    EXPECT_DOUBLE_EQ(x.averageWatts, 1.5 * 3600 / 180);
    // The peak is the larger of 7 and 3, not a sum or a mean.
    EXPECT_DOUBLE_EQ(x.peakWatts, 7);
    // Observed share 180/210 is below the stored ratio 0.9 of the rows that have one.
    EXPECT_DOUBLE_EQ(x.coverageRatio, 180.0 / 210.0);
    // A stored ratio below the observed share wins.
    EXPECT_DOUBLE_EQ(summaries.at("y").coverageRatio, 0.5);
    // No observed time: no average and no coverage, whatever ratio was stored.
    EXPECT_DOUBLE_EQ(summaries.at("z").averageWatts, 0);
    EXPECT_DOUBLE_EQ(summaries.at("z").coverageRatio, 0);
}

// The count is held to at least 1, so -1 and 0 both give one identifier. 50000 gives three, as no
// more are stored.
TEST(EnergySeriesTest, TopNIsClampedLikeTheSummaryLimit) {
    StoreHome home;
    auto store = home.open();
    // Energies of 3, 2 and 1 with everything else equal fix the ranking as a, b, c.
    test::insertEnergy(*store, EnergyHistoryKind::processes,
                       {energyRecord("a", 10, 1, 60, 3), energyRecord("b", 10, 1, 60, 2),
                        energyRecord("c", 10, 1, 60, 1)});
    struct Case {
        int topN;
        std::size_t identifiers;
    };
    // A negative count would otherwise take every identifier of the range.
    for (const auto& row : {Case{-1, 1}, Case{0, 1}, Case{2, 2}, Case{50000, 3}}) {
        SCOPED_TRACE(row.topN);
        const auto series = store->energy().queryProcessEnergy(at(0), at(100), 10, row.topN);
        EXPECT_EQ(series.size(), row.identifiers);
        // With the most energy, a is in the answer even when the count is clamped to 1.
        EXPECT_TRUE(series.contains("a"));
    }
}

// The series and summaries straight from the rows, as the statements over the rows give them:
// the oracle for the answers built from the hourly rollup.
std::string exactly(double value) {
    // 17 significant digits bring a double back unchanged from its text. The stream's default of 6
    // would write 1700001334 as 1.7e+09 and move the range by more than 20 minutes.
    std::ostringstream text;
    text << std::setprecision(17) << value;
    return text.str();
}

// Takes the range in Unix seconds but returns times relative to the test epoch, as plain() does.
// The cast cuts (timestamp - from) / width down to a bucket index. In each bucket, time and watts
// are weighted by observed seconds, or are plain means if the bucket has none. Ordering by mean
// time puts the points in the sequence in which expectNear() compares them.
PlainSeries seriesFromRows(SqliteFile& file, double from, double to, double width) {
    PlainSeries series;
    const std::string sql =
        "SELECT process_name, CASE WHEN SUM(observed_duration_s)>0 THEN "
        "SUM(timestamp*observed_duration_s)/SUM(observed_duration_s) ELSE AVG(timestamp) END, "
        "CASE WHEN SUM(observed_duration_s)>0 THEN SUM(avg_watts*observed_duration_s)/"
        "SUM(observed_duration_s) ELSE AVG(avg_watts) END FROM process_energy WHERE timestamp "
        "BETWEEN " + exactly(from) + " AND " + exactly(to) +
        " GROUP BY process_name, CAST((timestamp - " + exactly(from) + ") / " + exactly(width) +
        " AS INTEGER) ORDER BY process_name, AVG(timestamp)";
    for (const auto& row : file.rows(sql)) {
        // Removes the epoch so that both sides of the comparison count from the same zero.
        series[row[0]].emplace_back(std::stod(row[1]) - 1'700'000'000, std::stod(row[2]));
    }
    return series;
}

// The caller reads the columns by position: 0 name, 1 energy, 2 observed, 3 missing, 4 peak, 6
// whether a rejected row is present. Changing the SELECT list means changing those indexes. Energy
// and peak are rounded to six decimals, which is why they are compared within 1e-6. Most energy
// comes first, as in the store's own list.
std::vector<std::vector<std::string>> summariesFromRows(SqliteFile& file, double from, double to) {
    return file.rows(
        "SELECT process_name, round(SUM(energy_wh), 6), SUM(observed_duration_s), "
        "SUM(missing_duration_s), round(MAX(peak_watts), 6), round(SUM(COALESCE(coverage_ratio,0)"
        "*observed_duration_s)/SUM(CASE WHEN coverage_ratio IS NOT NULL THEN observed_duration_s "
        "ELSE 0 END), 6), SUM(quality='rejected')>0, SUM(quality='legacy')>0 FROM process_energy "
        "WHERE timestamp BETWEEN " + exactly(from) + " AND " + exactly(to) +
        " GROUP BY process_name ORDER BY SUM(energy_wh) DESC");
}

// Long windows read their whole hours from the hourly rollup: the answers are those of the
// rows, after inserts, after retention, and after rows went behind the store's back.
TEST(EnergyRollupTest, WindowsOfWholeHoursAnswerAsTheRowsDo) {
    StoreHome home;
    auto store = home.open();
    test::drain(*store);  // the rollups are made on the queue, after construction
    // A second connection reads the raw rows, so the expected values do not pass through the
    // store's query code.
    SqliteFile file(home.databaseFile());
    const double start = 1234;  // not on an hour
    std::vector<TrackedEnergyRecord> batch;
    // 144 steps of 600 s make a day, so this is three days with six rows per identifier in an
    // hour. The modulo patterns vary the values without randomness, and a failure can be repeated.
    for (int i = 0; i < 3 * 144; ++i) {
        for (int p = 0; p < 3; ++p) {
            // One record in five has no observed time and so no weight, while its energy still
            // counts in the totals.
            auto record = energyRecord("p" + std::to_string(p), start + 600.0 * i + p,
                                       1 + (i * 7 + p) % 11, (i + p) % 5 == 0 ? 0 : 60,
                                       0.01 * ((i * 3 + p) % 17));
            // Some peaks are not numbers, so the maximum has to be found among the remaining rows.
            record.peakWatts = (i + p) % 7 == 0 ? std::nan("") : record.averageWatts * 1.5;
            record.coverageRatio = (i + p) % 4 == 0 ? 0 : 0.5 + 0.1 * (i % 5);
            // For p0 the product i * p is 0 and the remainder is never 5, so p0 has no rejected
            // row. p1 gets its first at i = 5 and p2 at i = 51 (102 % 97 = 5). The summaries thus
            // need both answers.
            record.quality = (i * p) % 97 == 5 ? HistoricalValueQuality::rejected
                                               : HistoricalValueQuality::estimated;
            batch.push_back(record);
        }
    }
    test::insertEnergy(*store, EnergyHistoryKind::processes, batch);

    // Run again after each change to the rows. The expected values are recomputed from the table
    // each time, so no stage needs literals of its own. The test epoch lies 800 s into an hour,
    // and all three windows start and end inside an hour, which leaves partial hours at both
    // edges.
    const auto check = [&](const char* stage) {
        SCOPED_TRACE(stage);
        for (const auto& [from, to] : {std::pair{start + 100.0, start + 2.5 * 86400},
                                       std::pair{0.0, 4 * 86400.0},
                                       std::pair{7200.0, 7200.0 + 30 * 3600}}) {
            SCOPED_TRACE(testing::Message() << from << "..." << to);
            // Must match the width the store derives from the 12 points asked for below; the
            // 30-hour window gives 9000 s. If the two differed, the points would group different
            // rows.
            const double width = (to - from) / 12;  // buckets of two hours and more
            // Point times are sums of instants times durations: summed in another order, they
            // agree to well within a millisecond.
            expectNear(plain(store->energy().queryProcessEnergy(at(from), at(to), 12, 10)),
                       seriesFromRows(file, 1'700'000'000 + from, 1'700'000'000 + to, width), 1e-3);
            const auto summaries = store->energy().queryProcessEnergySummaries(at(from), at(to), 500);
            const auto rows = summariesFromRows(file, 1'700'000'000 + from, 1'700'000'000 + to);
            // The loop below indexes both lists with the same i, so they must have equal lengths
            // first.
            ASSERT_EQ(summaries.size(), rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // Comparing by position also checks the ranking by energy.
                EXPECT_EQ(summaries[i].identifier, rows[i][0]);
                EXPECT_NEAR(summaries[i].energyWh, std::stod(rows[i][1]), 1e-6);
                EXPECT_DOUBLE_EQ(summaries[i].observedDuration, std::stod(rows[i][2]));
                EXPECT_DOUBLE_EQ(summaries[i].missingDuration, std::stod(rows[i][3]));
                EXPECT_NEAR(summaries[i].peakWatts, std::stod(rows[i][4]), 1e-6);
                EXPECT_EQ(summaries[i].quality == HistoricalValueQuality::rejected, rows[i][6] == "1");
            }
        }
    };
    check("first batch");

    // A virtual clock makes the age of the rows independent of the day the test is run. Two days
    // back from 3 days and 30 minutes is 1 day and 30 minutes after the epoch.
    auto clock = std::make_shared<VirtualClock>(at(3 * 86400.0 + 1800));
    store->maintenance().pruneOldData(2, 365, clock);  // the first day goes
    // Waits for the queued work on the store, so that the other connection does not count rows
    // halfway through the removal.
    test::drain(*store);
    // The hour of the oldest remaining row may stay, as it still has rows. An earlier hour left in
    // the rollup would add energy whose rows are gone.
    EXPECT_EQ(file.integer("SELECT COUNT(*) FROM process_energy_hourly WHERE hour < "
                           "(SELECT floor(MIN(timestamp) / 3600) * 3600 FROM process_energy)"),
              0);
    check("after retention");

    // Rows deleted by another program (an older build's retention): the next start trims.
    store.reset();
    // 1.6 days after the epoch is 2240 s into an hour. That hour loses some of its rows and keeps
    // others, so its rolled-up sums can be neither kept as they were nor simply dropped.
    ASSERT_EQ(file.exec("DELETE FROM process_energy WHERE timestamp < 1700000000 + 1.6 * 86400"),
              SQLITE_OK);
    store = home.open();
    check("after rows went elsewhere");

    // Both rows fall only in the four-day window: p1 adds hours to a known identifier, and p9 is
    // one the rollup has not seen before.
    test::insertEnergy(*store, EnergyHistoryKind::processes,
                       {energyRecord("p1", 3.2 * 86400, 40, 60, 3), energyRecord("p9", 3.3 * 86400, 2)});
    check("after a later batch");
}

// Zero and negative limits give one summary, and a limit within the bounds is used as it is.
TEST(EnergySummariesTest, LimitIsClampedToOneThroughTenThousand) {
    StoreHome home;
    auto store = home.open();
    std::vector<TrackedEnergyRecord> batch;
    // One identifier more than the ceiling; with 10000 or fewer, the clamp of 50000 could not be
    // told from simply running out of rows.
    for (int i = 0; i < 10001; ++i) batch.push_back(energyRecord("p" + std::to_string(i), 10, 1));
    test::insertEnergy(*store, EnergyHistoryKind::processes, batch);
    struct Case {
        int limit;
        std::size_t expected;
    };
    for (const auto& row : {Case{0, 1}, Case{-3, 1}, Case{3, 3}, Case{50000, 10000}}) {
        SCOPED_TRACE(row.limit);
        EXPECT_EQ(store->energy().queryProcessEnergySummaries(at(0), at(100), row.limit).size(),
                  row.expected);
    }
    // A range without rows gives an empty list; the lower bound of 1 does not invent a summary.
    EXPECT_TRUE(store->energy().queryProcessEnergySummaries(at(200), at(300), 500).empty());
}

}  // namespace
}  // namespace pelmox
