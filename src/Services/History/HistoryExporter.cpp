/*
 * Exports one series as CSV, one time window after another. Rows go from the reader's callback
 * into a chunk buffer, which passes its text on to a temporary file in the target's directory.
 * That file takes the target's place only in the last step, so every exception before it leaves
 * the target alone. The JSON export shares the constructor's options and the skipping of empty
 * stretches.
 */
#include "Services/History/HistoryExporter.h"

#include <limits>
#include <optional>
#include <string>

#include "Models/History/UnixTime.h"
#include "Services/History/HistoryExportFile.h"
#include "Services/History/HistoryExportRows.h"

namespace pelmox {

HistoryExporter::HistoryExporter(std::weak_ptr<PelmoxDatabase> store)
    : HistoryExporter(std::move(store), Options{}) {}

HistoryExporter::HistoryExporter(std::weak_ptr<PelmoxDatabase> store, Options options)
    : reader_(std::move(store)), options_(std::move(options)) {
    // A null clock is replaced here, so the JSON export can call now() without a check.
    if (!options_.clock) options_.clock = Clock::system();
}

void HistoryExporter::exportCSV(ExportSeries series, WallTime from, WallTime to,
                                const std::filesystem::path& url, std::stop_token cancel) const {
    const SeriesQuery& query = seriesQuery(series);
    const auto file = ExportTempFile::create(url.parent_path());
    if (!file) throw ExportFailure("exportCSV create temp");

    std::string text;
    for (std::size_t i = 0; i < query.columns.size(); ++i) {
        if (i > 0) text += ',';
        text += query.columns[i].name;
    }
    file->write(text);

    ExportChunkBuffer rows([&](std::string_view chunk) { file->write(chunk); });
    const double end = unixSeconds(to);
    ExportWindowSequence windows(unixSeconds(from), end);
    skipToRows(windows, query, unixSeconds(from), end);
    while (const auto window = windows.next()) {
        if (cancel.stop_requested()) throw ExportCancelled();
        bool empty = true;
        const auto status = reader_.read(query, *window, "exportCSV", [&](sqlite3_stmt* statement) {
            empty = false;
            // The header was written without a line end, so each row brings its own separator and
            // the last line stays open.
            rows.text() += '\n';
            appendCsvRow(rows.text(), statement, query);
            return rows.flushIfFull();
        });
        rows.flush();  // a failed write is thrown first: it is what stopped the window
        // Rows missing from a file that looks complete would go unnoticed: fail instead.
        if (status != ExportWindowStatus::complete) {
            throw ExportFailure(std::string("exportCSV ") + query.tableName());
        }
        if (options_.afterWindow) options_.afterWindow(*window);
        // Only a window without rows pays for a look-up; after one with rows the next day simply
        // follows.
        if (empty) skipToRows(windows, query, window->end, end);
    }
    file->commit(url);
}

void HistoryExporter::skipToRows(ExportWindowSequence& windows, const SeriesQuery& query, double after,
                                 double to) const {
    const std::optional<double> first = reader_.firstRowTime(query, after, to);
    // Infinity lies past every `to`, so the sequence ends there.
    windows.skipTo(first ? *first : std::numeric_limits<double>::infinity());
}

}  // namespace pelmox
