#include "ViewModels/Shared/TransientMessage.h"

namespace pelmox {

TransientMessage::TransientMessage(std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> mainQueue,
                                   Duration lifetime)
    : clock_(std::move(clock)), mainQueue_(std::move(mainQueue)), lifetime_(lifetime) {}

void TransientMessage::show(std::string text) {
    text_ = std::move(text);
    const std::uint64_t generation = ++generation_;
    clock_->callAfter(lifetime_, [queue = mainQueue_, weak = std::weak_ptr(self_), generation] {
        queue->post([weak, generation] {
            const auto self = weak.lock();
            if (!self || (**self).generation_ != generation) return;
            (**self).text_.reset();
            (**self).changed.emit();
        });
    });
    changed.emit();
}

}  // namespace pelmox
