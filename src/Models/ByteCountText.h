#pragma once

#include <cstdint>
#include <string>

namespace pelmox {

// Byte counts for people, in binary units, without the process locale. The two screens that
// show sizes keep different precisions, so each has its own name.

// The database size of the Data settings: "512 B", "2 KB" (no decimals), "1.0 MB"; no unit
// above MB.
std::string storageByteText(std::int64_t bytes);

// A diagnostic report's size: "512 B", "1.5 KB", "1.0 MB" (one decimal); no unit above MB.
std::string reportByteText(std::int64_t bytes);

}  // namespace pelmox
