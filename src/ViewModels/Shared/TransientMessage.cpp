/*
 * Each show takes a new generation number and sets its own deadline, and nothing cancels an
 * earlier one. When a deadline runs out, owns decides by the expiry whether it may still clear the
 * text.
 */
#include "ViewModels/Shared/TransientMessage.h"

namespace pelmox {

TransientMessage::TransientMessage(std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> mainQueue,
                                   Duration lifetime, Expiry expiry)
    : clock_(std::move(clock)), mainQueue_(std::move(mainQueue)), lifetime_(lifetime), expiry_(expiry) {}

bool TransientMessage::owns(std::uint64_t generation, const std::string& shown) const {
    if (!text_) return false;
    switch (expiry_) {
    case Expiry::afterLastShow: return generation_ == generation;
    case Expiry::byText: return *text_ == shown;
    case Expiry::anyDeadline: return true;
    }
    return false;
}

void TransientMessage::show(std::string text) {
    const std::uint64_t generation = ++generation_;
    clock_->callAfter(lifetime_, [queue = mainQueue_, weak = std::weak_ptr(self_), generation, shown = text] {
        // The clock's callback uses its captures and no member. The weak pointer is locked on the
        // main queue, so a deadline that outlives the message does nothing.
        queue->post([weak, generation, shown] {
            const auto self = weak.lock();
            if (!self) return;
            TransientMessage& message = **self;
            if (!message.owns(generation, shown)) return;
            message.text_.reset();
            message.changed.emit();
        });
    });
    text_ = std::move(text);
    changed.emit();
}

void TransientMessage::hold(std::optional<std::string> text) {
    // Under afterLastShow this makes every earlier show's deadline stale.
    ++generation_;
    text_ = std::move(text);
    changed.emit();
}

}  // namespace pelmox
