#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"

namespace pelmox {

class SettingsManager;

// Writes the settings record to disk a little after it changed, so that a control moved in many
// small steps (a dragged slider, a held key) publishes every step at once but writes one file
// per `delay` at most. The first request after a write starts the delay; requests within it
// join that write. flush() writes a pending record now; the application calls it on quit, sleep
// and termination so nothing is lost.
//
// A save that fails (here or anywhere else the record is saved) stays pending: it is tried
// again `retryDelay` later, sooner when the next change asks for a write, and at the flush;
// each further failure doubles the wait, up to `maxRetryDelay`. Main thread only; `settings`
// must outlive the object.
class SettingsWriteBehind {
public:
    static constexpr Duration defaultDelay = std::chrono::milliseconds(250);
    static constexpr Duration retryDelay = std::chrono::seconds(5);
    static constexpr Duration maxRetryDelay = std::chrono::seconds(60);

    SettingsWriteBehind(SettingsManager& settings, std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> mainQueue,
                        Duration delay = defaultDelay);
    SettingsWriteBehind(const SettingsWriteBehind&) = delete;
    SettingsWriteBehind& operator=(const SettingsWriteBehind&) = delete;

    // The record in memory changed: write it within `delay`.
    void requestSave();
    // Writes a pending or unsaved record now; nothing when the stored record is current.
    // True when nothing is left unsaved.
    bool flush();
    bool isPending() const { return pending_; }

private:
    // Arms the one deadline of the pending write.
    void schedule(Duration after);
    void saveFailed();

    SettingsManager& settings_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<MainQueue> mainQueue_;
    Duration delay_;
    bool pending_ = false;
    // The armed deadline is a retry after a failure, not the short delay of a change.
    bool retrying_ = false;
    Duration nextRetry_ = retryDelay;
    // A deadline belongs to one pending write; a flush in between makes it stale.
    std::uint64_t generation_ = 0;
    std::shared_ptr<SettingsWriteBehind*> self_ = std::make_shared<SettingsWriteBehind*>(this);
    Subscription failures_;
};

}  // namespace pelmox
