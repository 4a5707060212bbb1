/*
 * Remembers whether an external display was connected and posts a notification when a later check
 * finds a different answer. Checks are triggered by the probe's own change signal or by a
 * repeating call on the clock, and the comparison runs on whichever thread triggered it. Only the
 * notification itself is moved to the main queue. The callbacks hold weak pointers, so none of
 * them keeps the notifier alive.
 */
#include "Platform/PowerManagement/DisplayChangeNotifier.h"

#include "Platform/Concurrency/RepeatingCall.h"

namespace pelmox {

std::shared_ptr<DisplayChangeNotifier> DisplayChangeNotifier::start(std::shared_ptr<ExternalDisplayProbe> probe,
                                                                    std::shared_ptr<Clock> clock,
                                                                    std::shared_ptr<MainQueue> mainQueue,
                                                                    NotificationCenter& center,
                                                                    std::string notificationName, Duration interval) {
    auto notifier = std::make_shared<DisplayChangeNotifier>(Passkey{}, std::move(probe), std::move(clock),
                                                            std::move(mainQueue), center, std::move(notificationName),
                                                            interval);
    {
        // The starting state is stored before checking begins; an empty `last_` differs from both
        // true and false, so the first check would report a change that never happened.
        std::lock_guard lock(notifier->mutex_);
        notifier->last_ = notifier->probe_->hasExternalDisplay();
    }
    notifier->startChecking();
    return notifier;
}

DisplayChangeNotifier::DisplayChangeNotifier(Passkey, std::shared_ptr<ExternalDisplayProbe> probe,
                                             std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> mainQueue,
                                             NotificationCenter& center, std::string notificationName,
                                             Duration interval)
    : probe_(std::move(probe)), clock_(std::move(clock)), mainQueue_(std::move(mainQueue)), center_(center),
      notificationName_(std::move(notificationName)), interval_(interval) {}

// A probe that can tell of its changes is asked then; otherwise each check may come up to an
// interval late, so that it shares the clock's wake-ups.
void DisplayChangeNotifier::startChecking() {
    // Needs a shared_ptr that already owns the object, which is why start calls this after
    // make_shared and the constructor does not.
    std::weak_ptr<DisplayChangeNotifier> weak = weak_from_this();
    auto changes = probe_->observeChanges([weak] {
        if (const auto notifier = weak.lock()) notifier->check();
    });
    if (changes.isActive()) {
        std::lock_guard lock(mutex_);
        // Kept in a member because a local subscription would be destroyed on return.
        probeChanges_ = std::move(changes);
        return;
    }
    callRepeatedly(clock_, interval_, interval_, [weak] {
        const auto notifier = weak.lock();
        // Returning false ends the repetition once the notifier is gone.
        if (!notifier) return false;
        notifier->check();
        return true;
    });
}

void DisplayChangeNotifier::check() {
    const bool connected = probe_->hasExternalDisplay();
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // Compared and stored under one lock, so two checks that both see false turn to true post
        // one notification: the second already finds true.
        changed = last_ != connected;
        last_ = connected;
    }
    if (changed) {
        std::weak_ptr<DisplayChangeNotifier> weak = weak_from_this();
        mainQueue_->post([weak] {
            // The notifier may be destroyed while the task waits in the queue; then nothing is
            // posted.
            if (auto notifier = weak.lock()) notifier->center_.post(notifier->notificationName_);
        });
    }
}

}  // namespace pelmox
