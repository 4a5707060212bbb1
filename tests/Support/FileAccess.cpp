/*
 * Runs a piece of work under a file access or descriptor restriction, so that tests can reach
 * error paths which rarely occur by themselves.
 */
#include "Support/FileAccess.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace pelmox::test {

void withoutReadAccess(const std::filesystem::path& path, const std::function<void()>& work) {
    constexpr uid_t nobody = 65534;
    if (::chmod(path.c_str(), 0) != 0) throw std::runtime_error("cannot take the read access of " + path.string());
    // Mode 000 already stops an ordinary user, but root passes permission checks and needs the
    // change of identity below.
    if (::geteuid() != 0) return work();
    ::setfsuid(nobody);
    work();
    ::setfsuid(0);
}

void withoutFreeDescriptors(const std::function<void()>& work) {
    rlimit original {};
    if (::getrlimit(RLIMIT_NOFILE, &original) != 0) throw std::runtime_error("no descriptor limit to lower");
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowestFree < 0) throw std::runtime_error("no descriptor free to begin with");
    ::close(lowestFree);
    rlimit full = original;
    // open returns the lowest free number, and the limit is one above the highest allowed. If 7 is
    // the lowest free, a limit of 7 allows only 0 to 6, all taken.
    full.rlim_cur = static_cast<rlim_t>(lowestFree);
    if (::setrlimit(RLIMIT_NOFILE, &full) != 0) throw std::runtime_error("cannot lower the descriptor limit");
    work();
    ::setrlimit(RLIMIT_NOFILE, &original);
}

}  // namespace pelmox::test
