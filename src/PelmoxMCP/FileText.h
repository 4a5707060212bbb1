#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pelmox {

// The whole file as raw bytes; no value when it cannot be opened or read. The bridge links no
// platform library, so it keeps this one small reader of its own.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

}  // namespace pelmox
