#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// Lines that outside events can cause by the thousand (refused connections, connections opened
// and closed): within each window the first few are logged one by one and the rest only
// counted, then summed up in one line when the window is over. Used on one thread.
class HelperLogThrottle {
public:
    struct Options {
        std::chrono::milliseconds window{10000};
        std::size_t linesPerWindow = 5;
        LogLevel level = LogLevel::error;
        // The summary line of `count` unlogged lines within `seconds`.
        std::function<std::string(std::size_t count, double seconds)> summary;
    };

    // Refused connections: "refusing connection …" lines at error level, summed up as
    // "refused N more connections within 10 s (not logged one by one)".
    static Options refusals();
    // Connections of admitted clients opened and closed, at default level.
    static Options connections();

    HelperLogThrottle(const Logger& log, Options options) : log_(log), options_(std::move(options)) {}

    // One line, logged now or counted.
    void line(MonotonicTime now, const std::string& text);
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
