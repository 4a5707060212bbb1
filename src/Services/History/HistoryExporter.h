#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Logging/Logger.h"
#include "Services/History/HistoryExportReader.h"
#include "Services/History/HistoryExportSeries.h"

namespace pelmox {

class PelmoxDatabase;

// A file export stopped by a failure of the history store: "exportCSV create temp", or
// "exportCSV " / "exportJSON " followed by the table being read. what() is the context.
class ExportFailure : public std::runtime_error {
  public:
    explicit ExportFailure(const std::string& context) : std::runtime_error(context) {}
    std::string context() const { return what(); }
};

// A CSV export whose caller asked it to stop.
class ExportCancelled : public std::runtime_error {
  public:
    ExportCancelled() : std::runtime_error("export cancelled") {}
};

// Turns stored history into files for the user: one JSON document holding any choice of
// series, or one CSV file per series. Ranges are read in windows of one day, each a short
// synchronous job on the store's queue, so recording runs between them; rows go to the file in
// chunks of about 1 MiB, so a file export's memory does not grow with the number of rows. The
// windows start at the first stored row of the range and, after a window without rows, at the
// next one: a range from 1970 ("All") or across a long pause costs one look-up, not a window per
// empty day.
//
// Holds the store weakly. Call from any thread but the database queue; one export per call,
// nothing shared between calls. Times are seconds since 1970; `from` and `to` are inclusive.
class HistoryExporter {
  public:
    static constexpr std::size_t kJSONRowCap = 1'000'000;

    struct Options {
        std::shared_ptr<Clock> clock = Clock::system();  // for "exported_at"
        std::size_t jsonRowCap = kJSONRowCap;            // rows per series in a JSON document
        // Tests: runs on the exporting thread after each window was read and written.
        std::function<void(const ExportWindow&)> afterWindow;
    };

    explicit HistoryExporter(std::weak_ptr<PelmoxDatabase> store);
    HistoryExporter(std::weak_ptr<PelmoxDatabase> store, Options options);

    // Writes `series` to `url` as CSV: a header of column names, then one line per row, lines
    // separated by "\n" with none after the last. The file is written beside `url` and moved
    // over it at the end, so on any failure `url` keeps what it held. Throws ExportFailure
    // (temporary file not creatable; a statement that fails; the store or its connection gone),
    // ExportCancelled (checked before every window) or std::filesystem::filesystem_error.
    void exportCSV(ExportSeries series, WallTime from, WallTime to,
                   const std::filesystem::path& url, std::stop_token cancel = {}) const;

    // Writes the JSON document to `url` the same way: pretty-printed, members sorted by name,
    // "exported_at", "from", "to" as ISO 8601 texts and "series" holding, per requested series
    // (each once), an array of row objects, at most `jsonRowCap` of them. Throws like
    // exportCSV() (contexts "exportJSON …"), except that it cannot be cancelled.
    void exportJSON(std::span<const ExportSeries> series, WallTime from, WallTime to,
                    const std::filesystem::path& url) const;

    // The same document as text. Never fails: a window that cannot be read adds no rows (its
    // failure is logged), a store that is gone gives empty arrays, and "{}" comes back only
    // when the text cannot be produced at all.
    std::string exportJSON(std::span<const ExportSeries> series, WallTime from, WallTime to) const;

  private:
    class JsonSink;
    class StringSink;
    class FileSink;

    void writeJSON(std::span<const ExportSeries> series, double from, double to, JsonSink& sink,
                   bool strict) const;
    void writeJSONSeries(ExportSeries series, double from, double to, JsonSink& sink,
                         bool strict) const;
    // Moves `windows` on to the first row of `query` in [after, to]; past `to` when none.
    void skipToRows(ExportWindowSequence& windows, const SeriesQuery& query, double after, double to) const;

    HistoryExportReader reader_;
    Options options_;
    Logger log_{"com.pelmox.app", "db"};
};

}  // namespace pelmox
