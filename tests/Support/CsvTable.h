#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelmox::test {

// A CSV file as a spreadsheet would read it (libcsv, strict quoting, the spaces around a field
// kept): its records, the header first, each a list of fields with quotes and doubled quotes
// undone. A malformed file fails the calling test.
using CsvRecords = std::vector<std::vector<std::string>>;
CsvRecords readCsv(const std::filesystem::path& file);

}  // namespace pelmox::test
