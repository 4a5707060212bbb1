#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelmox {

// JSON that a person or another program wrote: text nested deeper than a bound is refused before
// it is parsed, because a deep document overflows the stack wherever it is later copied,
// compared or written out (all of which recurse), and a file larger than its reader's bound is
// refused before it is read into memory.
inline constexpr int jsonMaxDepth = 64;

struct BoundedJson {
    enum class Outcome {
        parsed,   // `document` holds it
        missing,     // no file at the path (files only)
        refused,     // what was read is not JSON, too deep, too large, not a regular file
        unreadable,  // the file is there but could not be read now (permissions, I/O, no free
                     // descriptor, a link leading nowhere); files only
    };
    Outcome outcome = Outcome::refused;
    nlohmann::json document;
    std::string problem;

    bool parsed() const { return outcome == Outcome::parsed; }

    static BoundedJson parse(std::string_view text, int maxDepth = jsonMaxDepth);
    // Reads the regular file at `path` (see readRegularFile) and parses it. `problem` says why
    // when it is refused or unreadable.
    static BoundedJson readFile(const std::filesystem::path& path, std::size_t maxBytes,
                                int maxDepth = jsonMaxDepth);
};

// Whether the arrays and objects of `text` nest deeper than `maxDepth` (brackets inside strings
// do not count). Looks at the bytes only: the text need not be valid JSON.
bool jsonNestsDeeperThan(std::string_view text, int maxDepth);

}  // namespace pelmox
