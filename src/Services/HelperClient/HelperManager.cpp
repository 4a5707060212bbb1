#include "Services/HelperClient/HelperManager.h"

#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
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

// Blocking work on a thread of its own, one per call, left to end by itself.
class ThreadPerCall final : public BackgroundExecutor {
public:
    void run(std::function<void()> work) override { std::thread(std::move(work)).detach(); }
};

HelperManager::Environment requireEnvironment(HelperManager::Environment env, const HelperManager::Options& options) {
    if (!env.mainQueue || !env.clock || !env.settings || !env.notifications || !env.makeConnection ||
        !options.serviceFactory) {
        throw std::invalid_argument("HelperManager needs a main queue, a clock, the settings, a notification "
                                    "center, a connection factory and a service factory");
    }
    return env;
}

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
    : env_(requireEnvironment(std::move(environment), options)),
      options_(std::move(options)),
      staleRepair_(options_.staleRestartTimeout, log_),
      pingTimer_(env_.clock, env_.mainQueue),
      approvalPoll_(env_.clock, env_.mainQueue) {
    if (!options_.overrideRepairThread) options_.overrideRepairThread = std::make_shared<ThreadPerCall>();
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
    const std::weak_ptr<HelperManager> weak = manager;
    ClamshellDisplayWatch::Inputs watched;
    watched.clock = manager->env_.clock;
    watched.mainQueue = manager->env_.mainQueue;
    watched.settings = manager->env_.settings;
    watched.displays = manager->env_.displays;
    watched.proxy = [weak]() -> std::optional<HelperProxy> {
        auto current = weak.lock();
        return current ? current->proxy() : std::nullopt;
    };
    manager->clamshellWatch_ = std::make_shared<ClamshellDisplayWatch>(std::move(watched), manager->log_);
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
    pingTimer_.stop();
    approvalPoll_.stop();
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
                if (auto manager = weak.lock()) manager->clamshellWatch_->displaysChanged();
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
    pingTimer_.start(30.0, [weak, queue] { spawnOnMain(queue, pingTick(weak)); });
}

void HelperManager::stopPingTimer() { pingTimer_.stop(); }

Task<void> HelperManager::sleepSeconds(double seconds) {
    const Duration delay = durationFromSeconds(seconds).value_or(Duration::zero());
    MainThreadSleep pause(env_.clock, env_.mainQueue, delay);
    co_await pause;
}

void HelperManager::openLoginItems() {
    if (env_.openLoginItemsSettings) env_.openLoginItemsSettings();
}

}  // namespace pelmox
