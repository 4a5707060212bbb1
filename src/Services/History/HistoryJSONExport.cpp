/*
 * Writes the JSON document piece by piece, to a file or to a string, through one small sink
 * interface. writeJSON() lays out the frame with its members already in sorted order and calls
 * writeJSONSeries() for each distinct series, which reads its windows and appends row objects
 * until the row cap. The strict flag separates the two exports: with it a window that cannot be
 * read throws, without it the export goes on with the next window. The export time comes first in
 * the text but is known last, so a placeholder is overwritten at the end.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "Models/History/UnixTime.h"
#include "Services/History/HistoryExportFile.h"
#include "Services/History/HistoryExportFormat.h"
#include "Services/History/HistoryExportRows.h"
#include "Services/History/HistoryExporter.h"

namespace pelmox {
namespace {

namespace Format = HistoryExportFormat;

// Stands in for "exported_at" until every series was read; an ISO 8601 text of a year from
// 1000 to 9999 has exactly this length.
constexpr std::string_view kExportedAtPlaceholder = "0000-00-00T00:00:00Z";

// Row objects sit one step of two spaces deeper than the series names, which writeJSON() indents
// by four.
constexpr int kRowIndent = 6;

std::string jsonString(std::string_view text) {
    std::string out;
    Format::appendJsonString(out, text);
    return out;
}

// Each series once, in the order of their names, as the sorted document lists them.
std::vector<ExportSeries> distinctByName(std::span<const ExportSeries> series) {
    std::vector<ExportSeries> result(series.begin(), series.end());
    std::sort(result.begin(), result.end(),
              [](ExportSeries a, ExportSeries b) { return rawValue(a) < rawValue(b); });
    // unique() drops only neighbours that are equal, so it relies on the sort: power, battery,
    // power becomes battery, power, power and then battery, power.
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

}  // namespace

// Where the document goes. Text is appended; the placeholder is rewritten in place at the end.
class HistoryExporter::JsonSink {
public:
    virtual ~JsonSink() = default;
    virtual void write(std::string_view text) = 0;
    // Replaces as many bytes as `text` has, starting at `offset`; they must have been written
    // already, and the size stays the same.
    virtual void overwrite(std::uint64_t offset, std::string_view text) = 0;
    virtual std::uint64_t size() const = 0;
};

class HistoryExporter::StringSink final : public JsonSink {
public:
    void write(std::string_view text) override { text_ += text; }
    void overwrite(std::uint64_t offset, std::string_view text) override {
        text_.replace(static_cast<std::size_t>(offset), text.size(), text);
    }
    std::uint64_t size() const override { return text_.size(); }
    // Moves the text out, so this has to be the last call on the sink.
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

class HistoryExporter::FileSink final : public JsonSink {
public:
    explicit FileSink(ExportTempFile& file) : file_(file) {}
    void write(std::string_view text) override { file_.write(text); }
    void overwrite(std::uint64_t offset, std::string_view text) override {
        file_.overwrite(offset, text);
    }
    std::uint64_t size() const override { return file_.size(); }

private:
    // Borrowed: the file must outlive the sink, which exportJSON() ensures by creating the file
    // first.
    ExportTempFile& file_;
};

void HistoryExporter::exportJSON(std::span<const ExportSeries> series, WallTime from, WallTime to,
                                 const std::filesystem::path& url) const {
    const auto file = ExportTempFile::create(url.parent_path());
    if (!file) throw ExportFailure("exportJSON create temp");
    FileSink sink(*file);
    // A window that fails throws here, before the commit, so an incomplete document never replaces
    // the target.
    writeJSON(series, unixSeconds(from), unixSeconds(to), sink, /*strict=*/true);
    file->commit(url);
}

std::string HistoryExporter::exportJSON(std::span<const ExportSeries> series, WallTime from,
                                        WallTime to) const {
    try {
        StringSink sink;
        writeJSON(series, unixSeconds(from), unixSeconds(to), sink, /*strict=*/false);
        return sink.take();
    } catch (const std::exception& error) {
        log_.error("exportJSON failed: {}", error.what());
        return "{}";
    }
}

void HistoryExporter::writeJSON(std::span<const ExportSeries> series, double from, double to,
                                JsonSink& sink, bool strict) const {
    sink.write("{\n  \"exported_at\" : \"");
    // Taken between the opening quote and the placeholder, so the later overwrite touches only the
    // value and leaves the quotes alone.
    const std::uint64_t exportedAtOffset = sink.size();
    sink.write(kExportedAtPlaceholder);
    sink.write("\",\n  \"from\" : " + jsonString(Format::isoText(from)) + ",\n  \"series\" : {");
    const auto distinct = distinctByName(series);
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        sink.write((i > 0 ? ",\n    " : "\n    ") + jsonString(rawValue(distinct[i])) + " : [");
        writeJSONSeries(distinct[i], from, to, sink, strict);
    }
    // Without any series the braces close on the same line, giving an empty object.
    sink.write(distinct.empty() ? "},\n" : "\n  },\n");
    sink.write("  \"to\" : " + jsonString(Format::isoText(to)) + "\n}");

    // Taken after every series was read.
    const std::string exportedAt = Format::isoText(unixSeconds(options_.clock->now()));
    // A text of another length would run into the closing quote or leave part of the placeholder
    // behind, so in that case the placeholder stays whole.
    if (exportedAt.size() == kExportedAtPlaceholder.size()) sink.overwrite(exportedAtOffset, exportedAt);
}

// Writes the rows and the closing bracket of one series' array.
void HistoryExporter::writeJSONSeries(ExportSeries series, double from, double to, JsonSink& sink,
                                      bool strict) const {
    const SeriesQuery& query = seriesQuery(series);
    const JsonRowWriter rowWriter(query, kRowIndent);
    const auto failIfStrict = [&] {
        if (strict) throw ExportFailure(std::string("exportJSON ") + query.tableName());
    };
    const std::size_t cap = options_.jsonRowCap;
    std::size_t rows = 0;
    bool truncated = false;
    ExportChunkBuffer buffer([&](std::string_view chunk) { sink.write(chunk); });
    std::string& text = buffer.text();
    ExportWindowSequence windows(from, to);
    skipToRows(windows, query, from, to);
    while (const auto window = windows.next()) {
        // Once the cap is met, later windows are only probed for a row and never written. With a
        // cap of 3 and three rows on the first day, a row on the fifth day marks the series as
        // truncated, while no further row leaves it complete. A cap of 0 probes from the first
        // window on.
        if (rows >= cap) {
            // The cap is only news when a row beyond it exists.
            const auto more = reader_.hasRow(query, *window, "exportJSON");
            if (!more) failIfStrict();
            truncated = more.value_or(false);
            if (truncated) break;
            // A probe that failed says nothing about the window being empty, so only a definite
            // "no row" justifies the jump.
            if (more.has_value()) skipToRows(windows, query, window->end, to);  // an empty window
            continue;
        }
        bool capReached = false;
        const std::size_t before = rows;
        const auto status = reader_.read(query, *window, "exportJSON", [&](sqlite3_stmt* statement) {
            // `rows` counts across windows, so the comma is left out only before the first row of
            // the whole array.
            text += rows > 0 ? ",\n" : "\n";
            rowWriter.append(text, statement);
            capReached = ++rows >= cap;
            // The flush comes first in the condition, so it is also attempted for the row that
            // reaches the cap.
            return buffer.flushIfFull() && !capReached;
        });
        buffer.flush();  // a failed write is thrown first: it is what stopped the window
        if (options_.afterWindow) options_.afterWindow(*window);
        // A window that completes exactly at the cap does not end the loop here; the probe above
        // decides about the windows after it.
        if (status == ExportWindowStatus::moreRows && capReached) {
            truncated = true;
            break;
        }
        if (status != ExportWindowStatus::complete) {
            failIfStrict();
        } else if (rows == before) {
            // Reached only when the window was read to its end without a row. After a failed read
            // in the lenient mode the next day follows instead, since rows may well exist there.
            skipToRows(windows, query, window->end, to);
        }
    }
    // Goes straight to the sink, which is in order only because each window flushed the buffer. A
    // series without rows ends up as "[]".
    sink.write(rows > 0 ? "\n    ]" : "]");
    if (truncated) {
        log_.notice(
            "exportJSON {}: truncated at {} rows (F-db-003 memory cap; use CSV export for the full "
            "dataset)",
            query.tableName(), cap);
    }
}

}  // namespace pelmox
