/*
 * Reads thread states from the Linux /proc tree, where each thread of a process has a folder with
 * its own stat file.
 */
#include "Support/ThreadStates.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pelmox::test {
namespace {

std::filesystem::path tasksOf(pid_t process) { return "/proc/" + std::to_string(process) + "/task"; }

bool asleep(const std::filesystem::path& task) {
    std::ifstream stat(task / "stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state follows the command name, which is in parentheses and may hold spaces.
    const auto close = text.rfind(')');
    // In "12 (my app) S 1" the state letter stands two places after the last parenthesis. An
    // unreadable file gives empty text and so false.
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

}  // namespace

bool threadAsleep(pid_t process, pid_t thread) { return asleep(tasksOf(process) / std::to_string(thread)); }

bool everyThreadAsleep(pid_t process) {
    std::error_code error;
    int threads = 0;
    // The error code stops a missing process from throwing here; the count keeps an empty listing
    // from passing as all asleep.
    for (const auto& task : std::filesystem::directory_iterator(tasksOf(process), error)) {
        if (!asleep(task.path())) return false;
        ++threads;
    }
    return !error && threads > 0;
}

}  // namespace pelmox::test
