#pragma once

#include <cstdint>
#include <filesystem>

namespace pelmox {

// The seconds of the machine's boot time (the "btime" line of /proc/stat): the same for as long
// as the machine stays up, sleep included, and new at every restart. 0 when it cannot be read.
std::int64_t systemBootToken(const std::filesystem::path& procStat = "/proc/stat");

}  // namespace pelmox
