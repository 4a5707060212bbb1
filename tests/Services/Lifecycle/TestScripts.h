#pragma once

#include <filesystem>
#include <string>

namespace pelmox::test {

// Writes an executable /bin/sh script (mode 0755) with `body` after the "#!/bin/sh" line,
// creating its folder. Returns its path.
std::filesystem::path writeScript(const std::filesystem::path& path, const std::string& body);

// Writes `contents` to `path`, creating its folder.
void writeFile(const std::filesystem::path& path, const std::string& contents);

}  // namespace pelmox::test
