#include "Services/Settings/SettingsWriteBehind.h"

#include "Services/Settings/SettingsManager.h"

namespace pelmox {

SettingsWriteBehind::SettingsWriteBehind(SettingsManager& settings, std::shared_ptr<Clock> clock,
                                         std::shared_ptr<MainQueue> mainQueue, Duration delay)
    : settings_(settings), clock_(std::move(clock)), mainQueue_(std::move(mainQueue)), delay_(delay) {}

void SettingsWriteBehind::requestSave() {
    if (pending_) return;
    pending_ = true;
    const std::uint64_t generation = ++generation_;
    clock_->callAfter(delay_, [queue = mainQueue_, weak = std::weak_ptr(self_), generation] {
        queue->post([weak, generation] {
            const auto self = weak.lock();
            if (!self || (**self).generation_ != generation) return;
            (**self).flush();
        });
    });
}

void SettingsWriteBehind::flush() {
    if (!pending_) return;
    pending_ = false;
    ++generation_;
    settings_.save();
}

}  // namespace pelmox
