#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Models/RawValueEnum.h"
#include "Services/History/HistorySchema.h"

namespace pelmox {

// The series a user can export, in the order the settings panel lists them. Stored and
// exchanged by raw value; building one from text is exact and case-sensitive.
enum class ExportSeries {
    power,
    battery,
    sessions,
    processEnergy,
    aiEnergy,
    dailyMetrics,
    collection,
    batteryEpochs,
};

template <>
struct RawValues<ExportSeries> {
    static constexpr std::array<std::pair<ExportSeries, std::string_view>, 8> table{{
        {ExportSeries::power, "power"},
        {ExportSeries::battery, "battery"},
        {ExportSeries::sessions, "sessions"},
        {ExportSeries::processEnergy, "processEnergy"},
        {ExportSeries::aiEnergy, "aiEnergy"},
        {ExportSeries::dailyMetrics, "dailyMetrics"},
        {ExportSeries::collection, "collection"},
        {ExportSeries::batteryEpochs, "batteryEpochs"},
    }};
};

// The name shown to the user ("Power samples") and the word used in file names ("power").
std::string_view displayName(ExportSeries series);
std::string_view fileSlug(ExportSeries series);

// How an exported cell is written besides its stored type.
enum class ExportColumnKind {
    plain,  // by stored type
    date,   // REAL seconds since 1970, written as ISO 8601 text
    flag,   // INTEGER, written as true or false
};

struct ExportColumn {
    const char* name;    // exported name: CSV header, JSON member
    const char* select;  // the column selected for it (differs only for the wall estimate)
    ExportColumnKind kind;
};

// How one series is read: its table, its columns in output order, and the REAL column that
// places a row in time and orders the output. Constants of the program.
struct SeriesQuery {
    HistoryTable table;
    std::span<const ExportColumn> columns;
    const char* timeColumn;

    const char* tableName() const { return historyTableName(table); }
};

const SeriesQuery& seriesQuery(ExportSeries series);

// The statement that reads one window of `query`: rows with start <= time < end, or
// start <= time <= end for the last window, oldest first. Parameters 1 and 2 are the bounds.
std::string exportWindowStatement(const SeriesQuery& query, bool isLast);

// The statement that finds the time of the first row of `query` with start <= time <= end, or
// NULL when there is none. Parameters 1 and 2 are the bounds.
std::string exportFirstTimeStatement(const SeriesQuery& query);

// One slice of an export, in seconds since 1970.
struct ExportWindow {
    double start = 0;
    double end = 0;
    bool isLast = false;

    bool operator==(const ExportWindow&) const = default;
};

// Tiles [from, to] in whole days counted from `from`, the last window shorter and closed at
// `to`; from == to gives the single window (from, from, last). Nothing when from > to or a
// bound is not finite. Produced one at a time, so a long range costs no memory up front.
class ExportWindowSequence {
public:
    static constexpr double kWindowSeconds = 86400;

    ExportWindowSequence(double from, double to);

    std::optional<ExportWindow> next();
    // The next window starts no earlier than `time`, counted in whole days from there; past
    // `to`, or not finite, nothing follows.
    void skipTo(double time);

private:
    double start_;
    double to_;
    bool finished_;
};

// The whole sequence (tests and short ranges).
std::vector<ExportWindow> exportWindows(double from, double to);

}  // namespace pelmox
