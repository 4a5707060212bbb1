#include "Services/HelperClient/HelperManager.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {

std::string describe(const HelperStatus& status) {
    switch (status.kind) {
        case HelperStatus::Kind::disabled: return "disabled";
        case HelperStatus::Kind::requiresApproval: return "requiresApproval";
        case HelperStatus::Kind::enabled: return "enabled";
        case HelperStatus::Kind::error: return "error(" + status.message + ")";
    }
    return "unknown";
}

std::string describe(StaleHelperPhase phase) {
    switch (phase) {
        case StaleHelperPhase::none: return "none";
        case StaleHelperPhase::restarting: return "restarting";
        case StaleHelperPhase::resetting: return "resetting";
        case StaleHelperPhase::failed: return "failed";
    }
    return "unknown";
}

EnableError::EnableError(Kind kind) : kind_(kind) {
    switch (kind) {
        case Kind::conflictTool: description_ = "another charge-limiting tool is installed"; break;
        case Kind::nativeSliderActive: description_ = "the system's own charge limit is active"; break;
        case Kind::notRegistered: description_ = "the helper daemon is not registered"; break;
        case Kind::unknownStatus: description_ = "the helper daemon's status is unknown"; break;
        case Kind::unsupportedHardware: description_ = "battery control is not available on this Mac"; break;
        case Kind::launchdDisableOverride: description_ = "launchd keeps a disable override for the helper"; break;
        case Kind::bundleNotInstalled: description_ = "the application is not in an installed location"; break;
    }
}

EnableError EnableError::conflictTool(std::string name, std::optional<std::string> openURL) {
    EnableError error(Kind::conflictTool);
    error.description_ += ": " + name;
    error.toolName_ = std::move(name);
    error.openURL_ = std::move(openURL);
    return error;
}

EnableError EnableError::nativeSliderActive(int currentValue) {
    EnableError error(Kind::nativeSliderActive);
    error.description_ += " at " + std::to_string(currentValue) + " %";
    error.currentValue_ = currentValue;
    return error;
}

namespace {

std::mutex sharedHelperManagerMutex;

// A command's reply as the rule engines take it: the helper's message on failure. The published
// state is read again after it, so what the command changed shows at once rather than at the
// next periodic read.
HelperProxy::SuccessReply withErrorMessage(BatteryControlHelper::Reply reply, std::weak_ptr<HelperManager> manager,
                                           std::shared_ptr<MainQueue> queue) {
    return [reply = std::move(reply), manager = std::move(manager), queue = std::move(queue)](
               bool success, std::optional<HelperErrorInfo> error) {
        if (reply) reply(success, error ? std::optional<std::string>(error->message) : std::nullopt);
        queue->post([manager] {
            if (auto current = manager.lock(); current && current->hasProxy()) current->refreshHelperStateNow();
        });
    };
}

std::shared_ptr<HelperManager> sharedManager;

}  // namespace

std::shared_ptr<HelperManager> HelperManager::shared() {
    std::lock_guard lock(sharedHelperManagerMutex);
    return sharedManager;
}

void HelperManager::setShared(std::shared_ptr<HelperManager> manager) {
    std::lock_guard lock(sharedHelperManagerMutex);
    sharedManager = std::move(manager);
}

const std::string& HelperManager::notRunningMessage() {
    static const std::string message =
        std::string("Helper isn't running. Open Login Items, find Pelmox Helper under ") +
        "\"Allow in the Background\"" + ", and turn it on. If it's already on, try Reset Helper.";
    return message;
}

HelperManager::HelperManager(Passkey, Environment environment, Options options)
    : env_(std::move(environment)), options_(std::move(options)) {
    if (!env_.mainQueue || !env_.clock || !env_.settings || !env_.notifications || !env_.makeConnection ||
        !options_.serviceFactory) {
        throw std::invalid_argument("HelperManager needs a main queue, a clock, the settings, a notification "
                                    "center, a connection factory and a service factory");
    }
    if (!options_.staleHelperQuitter) {
        options_.staleHelperQuitter = [](HelperManager& manager) {
            if (auto helper = manager.proxy()) helper->quit();
        };
    }
    if (!options_.staleHelperReconnector) {
        options_.staleHelperReconnector = [](std::shared_ptr<HelperManager> manager) -> Task<void> {
            try {
                co_await manager->enable(false);
            } catch (const std::exception&) {
            }
        };
    }
}

std::shared_ptr<HelperManager> HelperManager::create(Environment environment, Options options) {
    auto manager = std::make_shared<HelperManager>(Passkey{}, std::move(environment), std::move(options));
    manager->refreshStatusFromService();
    manager->reconcileBundleRebuildIfNeeded();
    manager->observeApplicationEvents();
    return manager;
}

HelperManager::~HelperManager() {
    didBecomeActiveObserver_.reset();
    willResignActiveObserver_.reset();
    screenParamsObserver_.reset();
    settingsObserver_.reset();
    if (pingTimer_) *pingTimer_ = true;
    if (approvalPollTimer_) *approvalPollTimer_ = true;
    if (reconnectTask_) *reconnectTask_ = true;
    if (connection_) {
        connection_->setInvalidationHandler({});
        connection_->setInterruptionHandler({});
        connection_->invalidate();
    }
}

void HelperManager::configure(std::function<std::optional<ConflictReport>()> conflictProbe) {
    options_.conflictProbe = std::move(conflictProbe);
}

void HelperManager::observeApplicationEvents() {
    const std::weak_ptr<HelperManager> weak = weak_from_this();
    const auto queue = env_.mainQueue;
    didBecomeActiveObserver_ = env_.notifications->addObserver(applicationDidBecomeActive, [weak, queue](const Notification&) {
        spawnOnMain(queue, [](std::weak_ptr<HelperManager> weakManager) -> Task<void> {
            auto manager = weakManager.lock();
            if (!manager) co_return;
            manager->isAppActive_ = true;
            const auto current = manager->status.get().kind;
            if (current == HelperStatus::Kind::enabled) {
                manager->startPingTimer();
                spawnOnMain(manager->env_.mainQueue, [](std::shared_ptr<HelperManager> m) -> Task<void> {
                    co_await m->ping();
                }(manager));
            } else if (current == HelperStatus::Kind::requiresApproval) {
                if (manager->options_.serviceFactory()->status() != HelperServiceStatus::enabled) co_return;
                manager->stopApprovalPoll();
                auto attempt = failureOf(manager->establishConnection());
                if (const auto failure = co_await attempt) manager->log_.error("on-active connect failed: {}", *failure);
            }
        }(weak));
    });
    willResignActiveObserver_ = env_.notifications->addObserver(applicationWillResignActive, [weak, queue](const Notification&) {
        queue->post([weak] {
            auto manager = weak.lock();
            if (!manager) return;
            manager->isAppActive_ = false;
            manager->stopPingTimer();
        });
    });
    screenParamsObserver_ =
        env_.notifications->addObserver(applicationDidChangeScreenParameters, [weak, queue](const Notification&) {
            queue->post([weak] {
                if (auto manager = weak.lock()) manager->reconcileClamshellKeepAwakeOnDisplayChange();
            });
        });
    settingsObserver_ = env_.settings->settings.subscribe([weak](const PelmoxSettings&) {
        if (auto manager = weak.lock()) manager->reconcileSailingBand();
    });
}

std::optional<HelperProxy> HelperManager::proxy() {
    if (!status.get().isEnabled() || !connection_) return std::nullopt;
    return makeProxy(connection_);
}

bool HelperManager::setChargeLimit(std::uint8_t percent, Reply reply) {
    const auto helper = proxy();
    if (!helper) return false;
    helper->setChargeLimit(percent, withErrorMessage(std::move(reply), weak_from_this(), env_.mainQueue));
    return true;
}

bool HelperManager::clearChargeLimit(Reply reply) {
    const auto helper = proxy();
    if (!helper) return false;
    helper->clearChargeLimit(withErrorMessage(std::move(reply), weak_from_this(), env_.mainQueue));
    return true;
}

bool HelperManager::releaseLimitUntilFullThenRestore(Reply reply) {
    const auto helper = proxy();
    if (!helper) return false;
    helper->releaseLimitUntilFullThenRestore(withErrorMessage(std::move(reply), weak_from_this(), env_.mainQueue));
    return true;
}

std::optional<HelperProxy> HelperManager::controlProxy() {
    if (!controlAvailable()) return std::nullopt;
    return proxy();
}

bool HelperManager::controlAvailable() const {
    if (helperOutdated.get()) return false;
    if (!helperState.get()) return false;
    return staleHelperPhase.get() == StaleHelperPhase::none;
}

void HelperManager::refreshHelperStateNow() {
    spawnOnMain(env_.mainQueue, [](std::shared_ptr<HelperManager> manager) -> Task<void> {
        co_await manager->refreshHelperState();
    }(shared_from_this()));
}

void HelperManager::startPingTimer() {
    stopPingTimer();
    pingMisses_ = 0;
    if (!isAppActive_) return;
    const std::weak_ptr<HelperManager> weak = weak_from_this();
    const auto queue = env_.mainQueue;
    pingTimer_ = startRepeating(30.0, [weak, queue] { spawnOnMain(queue, pingTick(weak)); });
}

void HelperManager::stopPingTimer() {
    if (pingTimer_) *pingTimer_ = true;
    pingTimer_.reset();
}

namespace {

Task<void> repeatEvery(std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> queue, Duration interval,
                       std::shared_ptr<bool> stopped, std::function<void()> tick) {
    for (;;) {
        MainThreadSleep pause(clock, queue, interval);
        co_await pause;
        if (*stopped) co_return;
        tick();
    }
}

}  // namespace

std::shared_ptr<bool> HelperManager::startRepeating(double intervalSeconds, std::function<void()> tick) {
    auto stopped = std::make_shared<bool>(false);
    const Duration interval = durationFromSeconds(intervalSeconds).value_or(Duration::zero());
    startDetached(repeatEvery(env_.clock, env_.mainQueue, interval, stopped, std::move(tick)));
    return stopped;
}

Task<void> HelperManager::sleepSeconds(double seconds) {
    const Duration delay = durationFromSeconds(seconds).value_or(Duration::zero());
    MainThreadSleep pause(env_.clock, env_.mainQueue, delay);
    co_await pause;
}

void HelperManager::openLoginItems() {
    if (env_.openLoginItemsSettings) env_.openLoginItemsSettings();
}

}  // namespace pelmox
