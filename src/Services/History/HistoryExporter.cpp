#include "Services/History/HistoryExporter.h"

#include <string>

#include "Models/History/UnixTime.h"
#include "Services/History/HistoryExportFile.h"
#include "Services/History/HistoryExportRows.h"

namespace pelmox {

HistoryExporter::HistoryExporter(std::weak_ptr<PelmoxDatabase> store)
    : HistoryExporter(std::move(store), Options{}) {}

HistoryExporter::HistoryExporter(std::weak_ptr<PelmoxDatabase> store, Options options)
    : reader_(std::move(store)), options_(std::move(options)) {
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
    ExportWindowSequence windows(unixSeconds(from), unixSeconds(to));
    while (const auto window = windows.next()) {
        if (cancel.stop_requested()) throw ExportCancelled();
        const auto status = reader_.read(query, *window, "exportCSV", [&](sqlite3_stmt* statement) {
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
    }
    file->commit(url);
}

}  // namespace pelmox
