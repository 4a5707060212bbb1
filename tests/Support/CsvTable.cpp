/*
 * Reads a whole CSV file through libcsv's callbacks: endField collects the fields of the current
 * record and endRecord moves them into the result, both reaching the same Reading through the
 * untyped pointer.
 */
#include "Support/CsvTable.h"

#include <csv.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace pelmox::test {
namespace {

struct Reading {
    CsvRecords records;
    std::vector<std::string> current;
};

void endField(void* data, std::size_t length, void* into) {
    auto& fields = static_cast<Reading*>(into)->current;
    // A string cannot be built from a null pointer; adding an empty field keeps the later columns
    // in place.
    if (data == nullptr) {
        fields.emplace_back();
        return;
    }
    fields.emplace_back(static_cast<const char*>(data), length);
}

void endRecord(int, void* into) {
    auto& reading = *static_cast<Reading*>(into);
    reading.records.push_back(std::move(reading.current));
    // A moved-from vector has unspecified contents, so it is cleared before the next record.
    reading.current.clear();
}

// As a spreadsheet reads it: spaces around a field are part of it.
int noSpace(unsigned char) { return 0; }

}  // namespace

CsvRecords readCsv(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in.good()) << file;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    csv_parser parser;
    EXPECT_EQ(csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI), 0);
    csv_set_space_func(&parser, noSpace);
    Reading reading;
    const std::size_t parsed = csv_parse(&parser, text.data(), text.size(), endField, endRecord, &reading);
    EXPECT_EQ(parsed, text.size()) << file << ": " << csv_strerror(csv_error(&parser));
    // Finishing delivers a last record that has no line break after it, and reports a quote still
    // open at the end of the file.
    EXPECT_EQ(csv_fini(&parser, endField, endRecord, &reading), 0) << file << ": " << csv_strerror(csv_error(&parser));
    csv_free(&parser);
    return reading.records;
}

}  // namespace pelmox::test
