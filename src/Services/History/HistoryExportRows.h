#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "Services/History/HistoryExportSeries.h"

namespace pelmox {

// Turns the row a statement stands on into exported text. Call on the database queue while
// the statement stands on a row selected by exportWindowStatement(query, …).

// One CSV line without a line break: the cells joined with ",". NULL and blobs give empty
// cells, dates ISO 8601 text, flags true/false, texts csvEscape(), REAL realText(), INTEGER
// decimal.
void appendCsvRow(std::string& out, sqlite3_stmt* statement, const SeriesQuery& query);

// The JSON objects of one series: members sorted by name, pretty-printed at a fixed depth.
class JsonRowWriter {
public:
    // `indent` spaces in front of the object's braces.
    JsonRowWriter(const SeriesQuery& query, int indent);

    // NULL gives null, dates ISO 8601 strings, flags true/false, TEXT strings, REAL numbers
    // (null when not finite), INTEGER numbers, blobs null.
    void append(std::string& out, sqlite3_stmt* statement) const;

private:
    struct Member {
        int column;
        ExportColumnKind kind;
        std::string prefix;  // indentation and the quoted name with its separator
    };

    std::vector<Member> members_;  // sorted by name
    std::string open_;
    std::string close_;
};

}  // namespace pelmox
