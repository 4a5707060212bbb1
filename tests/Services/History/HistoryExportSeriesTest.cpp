/*
 * Pins down how each exportable series is described and how a time range becomes database reads.
 * exportWindows cuts the range into windows of at most a day where a day can still be added, and
 * exportWindowStatement builds the SELECT for one window. Both follow the same rule: a window
 * excludes its end unless it is the last one. The expected names are literals, so a changed table,
 * column or slug shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Services/History/HistoryExportSeries.h"

namespace pelmox {
namespace {

TEST(HistoryExportSeriesTest, NamesAndColumnsOfEverySeries) {
    struct Case {
        ExportSeries series;
        const char* raw;
        const char* display;
        const char* slug;
        const char* table;
        const char* timeColumn;
        std::size_t columns;
    };
    const Case cases[] = {
        {ExportSeries::power, "power", "Power samples", "power", "power_samples", "timestamp", 26},
        {ExportSeries::battery, "battery", "Battery health", "battery-health", "capacity_log", "timestamp", 6},
        {ExportSeries::sessions, "sessions", "Charge sessions", "sessions", "sessions", "start_time", 13},
        {ExportSeries::processEnergy, "processEnergy", "Per-app energy", "app-energy", "process_energy",
         "timestamp", 12},
        {ExportSeries::aiEnergy, "aiEnergy", "AI agent energy", "ai-energy", "ai_agent_energy", "timestamp", 12},
        {ExportSeries::dailyMetrics, "dailyMetrics", "Daily model inputs", "daily-model-inputs",
         "daily_battery_metrics", "day_start", 12},
        {ExportSeries::collection, "collection", "Collection quality", "collection-quality",
         "collection_intervals", "start_time", 5},
        {ExportSeries::batteryEpochs, "batteryEpochs", "Battery epochs", "battery-epochs", "battery_epoch",
         "first_seen", 7},
    };
    // Must stop the test on a mismatch: the loop below uses the same index for both lists, and a
    // new series without a row here would go unchecked.
    ASSERT_EQ(allCases<ExportSeries>().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& row = cases[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(allCases<ExportSeries>()[i], row.series);  // the settings panel's order
        EXPECT_EQ(rawValue(row.series), row.raw);
        EXPECT_EQ(fromRawValue<ExportSeries>(row.raw), row.series);
        EXPECT_EQ(displayName(row.series), row.display);
        EXPECT_EQ(fileSlug(row.series), row.slug);
        const SeriesQuery& query = seriesQuery(row.series);
        // STREQ compares the characters; EXPECT_EQ on two C strings would compare pointers.
        EXPECT_STREQ(query.tableName(), row.table);
        EXPECT_STREQ(query.timeColumn, row.timeColumn);
        EXPECT_EQ(query.columns.size(), row.columns);
        // The time column is exported as a date.
        bool timeIsDate = false;
        // The flag stays false when no column selects the time column, so this also requires the
        // column to be exported at all.
        for (const auto& column : query.columns) {
            if (std::string(column.select) == row.timeColumn) timeIsDate = column.kind == ExportColumnKind::date;
        }
        EXPECT_TRUE(timeIsDate);
    }
    // The lookup takes the exact raw value: another case, a trailing space, a slug or a display
    // name finds nothing.
    for (const char* text : {"Power", "power ", "", "app-energy", "Per-app energy"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(fromRawValue<ExportSeries>(text).has_value());
    }
}

TEST(HistoryExportSeriesTest, PowerExportsTheWallEstimateUnderItsMeaningfulName) {
    // select is the column read from the table, name is what the export calls it. The checks go by
    // position, so a column inserted before index 13 shifts the indexes used below.
    const auto& columns = seriesQuery(ExportSeries::power).columns;
    EXPECT_STREQ(columns[10].name, "apple_wall_energy_estimate_raw_w");
    EXPECT_STREQ(columns[10].select, "wall_power_w");
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i != 10) {
            EXPECT_STREQ(columns[i].name, columns[i].select);
        }
    }
    EXPECT_EQ(columns[12].kind, ExportColumnKind::flag);  // is_charging
    EXPECT_EQ(columns[13].kind, ExportColumnKind::flag);  // external_connected
}

TEST(HistoryExportSeriesTest, WindowStatementsCloseOnlyTheLastWindow) {
    // The two statements differ only in < and <=. A row exactly on the border of two windows is
    // read by the later one alone, and a row exactly at the end of the range is still read by the
    // last.
    const auto& collection = seriesQuery(ExportSeries::collection);
    EXPECT_EQ(exportWindowStatement(collection, false),
              "SELECT id, start_time, end_time, status, reason FROM collection_intervals WHERE "
              "start_time >= ? AND start_time < ? ORDER BY start_time ASC");
    EXPECT_EQ(exportWindowStatement(collection, true),
              "SELECT id, start_time, end_time, status, reason FROM collection_intervals WHERE "
              "start_time >= ? AND start_time <= ? ORDER BY start_time ASC");
}

TEST(HistoryExportSeriesTest, WindowsTileTheRangeInDays) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double from;
        double to;
        std::vector<ExportWindow> expected;
    };
    // For 36 hours from 1000, the first window ends at 1000 + 86400 = 87400 and the last takes the
    // remaining 43200 seconds up to 130600. Two whole days give exactly two windows, without an
    // empty third at 172800. Equal bounds still give one closed window, so a row at that instant
    // is found; reversed, NaN or infinite bounds give none.
    const Case cases[] = {
        {"reversed", 200, 100, {}},
        {"instant", 100, 100, {{100, 100, true}}},
        {"36 hours", 1000, 1000 + 129600, {{1000, 87400, false}, {87400, 130600, true}}},
        {"two whole days", 0, 172800, {{0, 86400, false}, {86400, 172800, true}}},
        {"one second", 5, 6, {{5, 6, true}}},
        {"not a number", nan, 100, {}},
        {"endless", 0, std::numeric_limits<double>::infinity(), {}},
        // A day no longer moves a value this large: one window instead of an endless loop.
        {"far future", 1e300, 2e300, {{1e300, 2e300, true}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(exportWindows(row.from, row.to), row.expected);
    }
}

}  // namespace
}  // namespace pelmox
