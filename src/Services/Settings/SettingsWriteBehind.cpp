#include "Services/Settings/SettingsWriteBehind.h"

#include <algorithm>

#include "Services/Settings/SettingsManager.h"

namespace pelmox {

SettingsWriteBehind::SettingsWriteBehind(SettingsManager& settings, std::shared_ptr<Clock> clock,
                                         std::shared_ptr<MainQueue> mainQueue, Duration delay)
    : settings_(settings), clock_(std::move(clock)), mainQueue_(std::move(mainQueue)), delay_(delay) {
    failures_ = settings_.saveFailed.connect([weak = std::weak_ptr(self_)] {
        if (const auto self = weak.lock()) (**self).saveFailed();
    });
    // A record that could not be stored before this object existed is written too.
    if (settings_.hasUnsavedChanges()) saveFailed();
}

void SettingsWriteBehind::requestSave() {
    // A change while a retry waits: try now-ish rather than at the end of the back-off.
    if (pending_ && !retrying_) return;
    pending_ = true;
    retrying_ = false;
    schedule(delay_);
}

void SettingsWriteBehind::schedule(Duration after) {
    const std::uint64_t generation = ++generation_;
    clock_->callAfter(after, [queue = mainQueue_, weak = std::weak_ptr(self_), generation] {
        queue->post([weak, generation] {
            const auto self = weak.lock();
            if (!self || (**self).generation_ != generation) return;
            (**self).flush();
        });
    });
}

bool SettingsWriteBehind::flush() {
    if (!pending_ && !settings_.hasUnsavedChanges()) return true;
    pending_ = false;
    retrying_ = false;
    ++generation_;
    // A failure comes back through saveFailed(), which arms the retry.
    if (!settings_.save()) return false;
    nextRetry_ = retryDelay;
    return true;
}

void SettingsWriteBehind::saveFailed() {
    if (pending_ && !retrying_) return;  // a write is due shortly anyway
    pending_ = true;
    retrying_ = true;
    const Duration wait = nextRetry_;
    nextRetry_ = std::min<Duration>(nextRetry_ * 2, maxRetryDelay);
    schedule(wait);
}

}  // namespace pelmox
