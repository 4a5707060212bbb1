#include "Services/MCP/LogLineThrottle.h"

namespace pelmox {

LogLineThrottle::Admission LogLineThrottle::admit(TimePoint now) {
    if (windowEnd_ && now < *windowEnd_) {
        ++held_;
        return {false, 0};
    }
    // A window whose end has passed without the caller's report yet: its count goes with this line.
    const std::size_t unreported = held_;
    held_ = 0;
    windowEnd_ = now + window_;
    return {true, unreported};
}

std::optional<LogLineThrottle::TimePoint> LogLineThrottle::pendingReport() const {
    if (held_ == 0) return std::nullopt;
    return windowEnd_;
}

std::size_t LogLineThrottle::endWindow(TimePoint now) {
    const std::size_t held = held_;
    held_ = 0;
    if (held > 0) windowEnd_ = now + window_;
    return held;
}

}  // namespace pelmox
