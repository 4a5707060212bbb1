/*
 * Scans the given file for its first "btime " line and parses the rest as a number; a file that
 * does not open, a missing line and an unparsable number all give 0.
 */
#include "Platform/Hardware/BootToken.h"

#include <fstream>
#include <string>

#include "Platform/Values/NumberText.h"

namespace pelmox {

std::int64_t systemBootToken(const std::filesystem::path& procStat) {
    std::ifstream file(procStat);
    std::string line;
    constexpr std::string_view prefix = "btime ";
    while (std::getline(file, line)) {
        if (!line.starts_with(prefix)) continue;
        return parseInt64(std::string_view(line).substr(prefix.size())).value_or(0);
    }
    return 0;
}

}  // namespace pelmox
