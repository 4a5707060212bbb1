#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"

namespace pelmox {

class SettingsManager;

// Writes the settings record to disk a little after it changed, so that a control moved in many
// small steps (a dragged slider, a held key) publishes every step at once but writes one file
// per `delay` at most. The first request after a write starts the delay; requests within it
// join that write. flush() writes a pending record now; the application calls it on quit, sleep
// and termination so nothing is lost. Main thread only; `settings` must outlive the object.
class SettingsWriteBehind {
public:
    static constexpr Duration defaultDelay = std::chrono::milliseconds(250);

    SettingsWriteBehind(SettingsManager& settings, std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> mainQueue,
                        Duration delay = defaultDelay);
    SettingsWriteBehind(const SettingsWriteBehind&) = delete;
    SettingsWriteBehind& operator=(const SettingsWriteBehind&) = delete;

    // The record in memory changed: write it within `delay`.
    void requestSave();
    // Writes a pending record now; nothing when none is pending.
    void flush();
    bool isPending() const { return pending_; }

private:
    SettingsManager& settings_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<MainQueue> mainQueue_;
    Duration delay_;
    bool pending_ = false;
    // A deadline belongs to one pending write; a flush in between makes it stale.
    std::uint64_t generation_ = 0;
    std::shared_ptr<SettingsWriteBehind*> self_ = std::make_shared<SettingsWriteBehind*>(this);
};

}  // namespace pelmox
