#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// Replaces `target` with `contents` so that a reader sees either the old or the new file, never
// a mix: a temporary file with a random name is created beside it (O_EXCL|O_NOFOLLOW, `mode`),
// written, fsynced, renamed over the target, and the directory is fsynced. The parent directory
// must exist. Returns an error description, or no value on success.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& target,
                                               std::string_view contents, mode_t mode);

// Creates `dir` (and parents) if missing and sets its mode to `mode`. Returns an error
// description, or no value on success.
std::optional<std::string> ensurePrivateDirectory(const std::filesystem::path& dir, mode_t mode = 0700);

// Reads a whole file; no value when it cannot be opened or read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Random lowercase hex from getrandom(2).
std::string randomHex(std::size_t bytes);

}  // namespace pelmox
