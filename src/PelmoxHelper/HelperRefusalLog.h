#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// The log of refused connections. The socket is reachable by every local user, so refusals can
// come by the thousand: within each window the first few are logged one by one and the rest
// only counted, then summed up in one line when the window is over. Used on one thread.
class HelperRefusalLog {
public:
    struct Options {
        std::chrono::milliseconds window{10000};
        std::size_t linesPerWindow = 5;
    };

    HelperRefusalLog(const Logger& log, Options options) : log_(log), options_(options) {}

    // One refused connection, `why` saying who and why.
    void refused(MonotonicTime now, const std::string& why);
    // Writes the summary line of a window that is over. Call it now and then.
    void flushIfDue(MonotonicTime now);
    // Writes the summary line of the present window, over or not (at the end).
    void flush();
    // When flushIfDue() next has something to write, or nothing.
    std::optional<MonotonicTime> nextFlush() const;

private:
    const Logger& log_;
    const Options options_;
    std::optional<MonotonicTime> windowStart_;
    std::size_t lines_ = 0;
    std::size_t unlogged_ = 0;
};

}  // namespace pelmox
