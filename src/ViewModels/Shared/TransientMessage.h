#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"

namespace pelmox {

// A short-lived text (a view's toast): shown at once and cleared `lifetime` later. A newer text
// replaces an older one at once with a lifetime of its own. Which deadline clears: with
// `afterLastShow` only the last show's (an older deadline clears nothing); with `byText` every
// deadline clears the text it was set for while that text still shows, so the same text shown
// twice goes `lifetime` after its first show; with `anyDeadline` every deadline clears whatever
// shows then, so a text shown soon after another goes with the other's deadline. The deadline runs on the injected clock and
// clears on the main queue. Main thread only.
class TransientMessage {
public:
    enum class Expiry { afterLastShow, byText, anyDeadline };

    TransientMessage(std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> mainQueue, Duration lifetime,
                     Expiry expiry = Expiry::afterLastShow);
    TransientMessage(const TransientMessage&) = delete;
    TransientMessage& operator=(const TransientMessage&) = delete;

    void show(std::string text);
    // Shows `text`, or clears with none, with no deadline of its own; a pending deadline of an
    // earlier show may still clear it as the expiry says.
    void hold(std::optional<std::string> text);
    const std::optional<std::string>& text() const { return text_; }

    // The text appeared, was replaced or was cleared.
    Signal<> changed;

private:
    // Whether the deadline of the show numbered `generation` (of `shown`) clears what shows now.
    bool owns(std::uint64_t generation, const std::string& shown) const;

    std::shared_ptr<Clock> clock_;
    std::shared_ptr<MainQueue> mainQueue_;
    Duration lifetime_;
    Expiry expiry_;
    std::optional<std::string> text_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<TransientMessage*> self_ = std::make_shared<TransientMessage*>(this);  // weakly held by deadlines
};

}  // namespace pelmox
