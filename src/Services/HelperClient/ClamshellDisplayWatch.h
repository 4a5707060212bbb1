#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Logging/Logger.h"
#include "Services/HelperClient/HelperProxy.h"

namespace pelmox {

class ExternalDisplayProbe;
class SettingsManager;

// Clamshell keep-awake follows the external display: once none has been connected for a
// debounce period, the helper is told to disarm the keep-awake that lets a forced discharge run
// with the lid closed. Without a helper to tell, it looks again, three times in all.
//
// Main thread only. Its timed work holds it weakly and ends with it.
class ClamshellDisplayWatch : public std::enable_shared_from_this<ClamshellDisplayWatch> {
public:
    struct Inputs {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<MainQueue> mainQueue;
        SettingsManager* settings = nullptr;            // required
        std::shared_ptr<ExternalDisplayProbe> displays;  // may be null: no external display
        // The helper's command interface, when there is one.
        std::function<std::optional<HelperProxy>()> proxy;
    };

    ClamshellDisplayWatch(Inputs inputs, Logger log);

    // The screens changed: a pending check is dropped and, with no external display left, the
    // debounce starts again.
    void displaysChanged();

private:
    void scheduleRecheck(int attemptsRemaining);
    void recheck(int attemptsRemaining);
    bool hasExternalDisplay() const;
    bool wanted() const;

    Inputs in_;
    Logger log_;
    // Set to cancel the pending check; only a display change cancels.
    std::shared_ptr<bool> pending_;
};

}  // namespace pelmox
