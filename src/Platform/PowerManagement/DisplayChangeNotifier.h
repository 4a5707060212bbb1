#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/PowerManagement/ExternalDisplayProbe.h"

namespace pelmox {

// Turns changes of the display configuration into one notification each, posted on the main
// queue, as the desktop does with its screen-parameters notification. Asks the probe whenever it
// tells of a change, or, for a probe that cannot tell, every `interval` of `clock` (on the
// clock's thread; each time up to an interval late, sharing the clock's wake-ups). Stops when
// destroyed; `center` must outlive it.
class DisplayChangeNotifier : public std::enable_shared_from_this<DisplayChangeNotifier> {
    struct Passkey {};

public:
    static std::shared_ptr<DisplayChangeNotifier> start(std::shared_ptr<ExternalDisplayProbe> probe,
                                                        std::shared_ptr<Clock> clock,
                                                        std::shared_ptr<MainQueue> mainQueue,
                                                        NotificationCenter& center, std::string notificationName,
                                                        Duration interval = std::chrono::seconds(1));

    DisplayChangeNotifier(Passkey, std::shared_ptr<ExternalDisplayProbe> probe, std::shared_ptr<Clock> clock,
                          std::shared_ptr<MainQueue> mainQueue, NotificationCenter& center,
                          std::string notificationName, Duration interval);

private:
    void startChecking();
    void check();

    const std::shared_ptr<ExternalDisplayProbe> probe_;
    const std::shared_ptr<Clock> clock_;
    const std::shared_ptr<MainQueue> mainQueue_;
    NotificationCenter& center_;
    const std::string notificationName_;
    const Duration interval_;
    std::mutex mutex_;
    std::optional<bool> last_;
    Subscription probeChanges_;
};

}  // namespace pelmox
