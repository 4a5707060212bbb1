/*
 * Creates fixture files for the tests; writeScript builds on writeFile, and a failure throws, so a
 * broken setup does not pass for a test result.
 */
#include "Services/Lifecycle/TestScripts.h"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace pelmox::test {

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    // A failed open also leaves the stream in a failed state, so this one check covers opening and
    // writing.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path writeScript(const std::filesystem::path& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    if (::chmod(path.c_str(), 0755) != 0) throw std::runtime_error("cannot chmod " + path.string());
    return path;
}

}  // namespace pelmox::test
