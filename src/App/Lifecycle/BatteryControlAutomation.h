#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "Models/Settings/TopOffRule.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Logging/Logger.h"
#include "Services/HelperClient/HelperManagerTypes.h"

namespace pelmox {

class BatteryControlHelper;
class Notifier;
class SettingsManager;

// What the application does with battery control without a view: brings the helper back one
// second after launch when battery control was on, carries out a fired top-off rule through the
// helper, and tells the person by notification when the system calibrates the battery or when a
// scheduled top-off could not start. A top-off waits at most 8 s for the helper's reply; no
// reply in time counts as a failure. Notification permission is asked for once per run.
//
// Main thread only; create with std::make_shared (delayed work and replies hold it weakly).
class BatteryControlAutomation : public std::enable_shared_from_this<BatteryControlAutomation> {
public:
    static constexpr auto autoEnableDelay = std::chrono::seconds(1);
    static constexpr auto topOffReplyTimeout = std::chrono::seconds(8);
    static constexpr const char* calibrationIdentifier = "pelmox.charge-limit.calibration";
    static constexpr const char* topOffFailedIdentifier = "pelmox.charge-limit.topoff-failed";

    // What the automatic enabling needs of the helper manager.
    struct HelperRecovery {
        std::function<HelperStatus()> status;
        std::function<Task<void>()> enableAutomatically;  // enable without the administrator prompt
        std::function<Task<void>()> resetHelper;
        std::function<void()> openLoginItemsSettings;
    };

    struct Environment {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<MainQueue> mainQueue;
        std::shared_ptr<Notifier> notifier;
        SettingsManager* settings = nullptr;        // required; outlives the automation
        std::shared_ptr<BatteryControlHelper> helper;  // the top-off commands
        HelperRecovery recovery;
        std::function<bool()> sandboxEnabled;       // readings come from the sandbox
    };

    explicit BatteryControlAutomation(Environment environment);

    // Tells of each calibration from now on.
    void followCalibration(Signal<>& calibrationFires);
    // Carries out each fired top-off rule from now on.
    void followTopOffs(Signal<TopOffRule>& topOffFires);

    // Runs runAutoEnableRecovery() one second from now.
    void scheduleAutoEnableWhenReady();
    Task<void> runAutoEnableRecovery();

    void handleTopOff(const TopOffRule& rule);
    // Safe from any thread: hops to the main queue.
    void postTopOffFailureNotification();
    void postCalibrationNotification();

private:
    static Task<void> releaseLimitForTopOff(std::weak_ptr<BatteryControlAutomation> weak, Environment env,
                                            TopOffRule rule);
    void post(const char* identifier, const char* title, const char* body);

    Logger log_{"com.pelmox.app.batterycontrol", "AppDelegate"};
    Environment env_;
    bool didRequestAuthorization_ = false;
    std::vector<Subscription> subscriptions_;
};

}  // namespace pelmox
