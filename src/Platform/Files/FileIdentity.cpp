/*
 * Fills an identity from a single stat or lstat call, and returns the default one, with exists
 * false, when that call fails.
 */
#include "Platform/Files/FileIdentity.h"

#include <sys/stat.h>

namespace pelmox {

FileIdentity FileIdentity::of(const std::filesystem::path& path, Links links) {
    struct stat info {};
    const int found = links == Links::follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (found != 0) return {};
    // Widened before multiplying: 2 s and 5 ns give 2'000'000'005.
    const std::int64_t modifiedNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return {true, S_ISREG(info.st_mode), info.st_dev, info.st_ino, info.st_size, modifiedNs};
}

}  // namespace pelmox
