#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace pelmox {

// Reads a file whose path came from another program (an executable path, an argument): only a
// regular file, at most `maxBytes` long, and never one under /proc, /sys or /dev or on a kernel
// pseudo file system, however the path or its links lead there. Opened non-blocking and without
// becoming a controlling terminal, so a FIFO or device swapped in cannot hang or affect us. No
// value for a relative path, anything refused, a larger file and every error.
std::optional<std::string> readUntrustedFile(const std::filesystem::path& path,
                                             std::size_t maxBytes);

}  // namespace pelmox
