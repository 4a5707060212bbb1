/*
 * Ties together the parts that look after the helper daemon and forwards callers' requests to
 * them. create() is the way in: it builds the manager, gives it the display watch, reads the
 * registration and only then listens for application events. A charge limit command goes through
 * proxy() to the helper, and its reply returns through withErrorMessage(), which also queues a
 * fresh read of the helper's state. The published status steers both proxy() and what happens when
 * the application becomes active. Event callbacks hold the manager weakly, so they do not keep it
 * alive.
 */
#include "Services/HelperClient/HelperManager.h"

#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

// Guards the sharedManager pointer only, not the manager behind it, whose members belong to the
// main thread.
std::mutex sharedHelperManagerMutex;

// A command's reply as the rule engines take it: the helper's message on failure. The published
// state is read again after it, so what the command changed shows at once rather than at the
// next periodic read.
HelperProxy::SuccessReply withErrorMessage(BatteryControlHelper::Reply reply, std::weak_ptr<HelperManager> manager,
                                           std::shared_ptr<MainQueue> queue) {
    return [reply = std::move(reply), manager = std::move(manager), queue = std::move(queue)](
               bool success, std::optional<HelperErrorInfo> error) {
        // The caller's reply runs first, on whichever thread delivered the answer. A failure that
        // carries no error information reaches it without a message.
        if (reply) reply(success, error ? std::optional<std::string>(error->message) : std::nullopt);
        // The manager may only be touched on the main thread, so the weak reference is locked
        // there and not here. If the manager or its connection has gone by then, the read is
        // skipped.
        queue->post([manager] {
            if (auto current = manager.lock(); current && current->hasProxy()) current->refreshHelperStateNow();
        });
    };
}

std::shared_ptr<HelperManager> sharedManager;

// Blocking work on a thread of its own, one per call, left to end by itself.
class ThreadPerCall final : public BackgroundExecutor {
public:
    // Nobody can join a detached thread, so the work must own whatever it uses. An exception that
    // escapes it ends the process.
    void run(std::function<void()> work) override { std::thread(std::move(work)).detach(); }
};

// Checks what the manager uses without a null test later. Members that may be missing, such as the
// displays or the login item, are not looked at here.
HelperManager::Environment requireEnvironment(HelperManager::Environment env, const HelperManager::Options& options) {
    if (!env.mainQueue || !env.clock || !env.settings || !env.notifications || !env.makeConnection ||
        !options.serviceFactory) {
        throw std::invalid_argument("HelperManager needs a main queue, a clock, the settings, a notification "
                                    "center, a connection factory and a service factory");
    }
    return env;
}

}  // namespace

// The copy is made under the lock and keeps the manager alive for the caller, even if setShared()
// replaces it meanwhile. It is null until setShared() has been called.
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

// env_ is declared before options_ and so is initialised first. That lets requireEnvironment()
// look at the options before they are moved away.
HelperManager::HelperManager(Passkey, Environment environment, Options options)
    : env_(requireEnvironment(std::move(environment), options)), options_(std::move(options)) {
    if (!options_.overrideRepairThread) options_.overrideRepairThread = std::make_shared<ThreadPerCall>();
    if (!options_.staleHelperQuitter) {
        options_.staleHelperQuitter = [](HelperManager& manager) {
            // proxy() is empty unless the status is enabled and a link exists, and then nobody is
            // asked to quit.
            if (auto helper = manager.proxy()) helper->quit();
        };
    }
    if (!options_.staleHelperReconnector) {
        // Takes the manager as a shared pointer parameter, which the coroutine frame holds, so the
        // manager lives until the attempt ends. The attempt is not interactive, so no
        // administrator prompt may appear.
        options_.staleHelperReconnector = [](std::shared_ptr<HelperManager> manager) -> Task<void> {
            try {
                co_await manager->enable(false);
            } catch (const std::exception&) {
            }
        };
    }
}

// The steps after construction cannot move into the constructor, because weak references to the
// manager work only once a shared pointer owns it. The display watch must exist before
// observeApplicationEvents(), as the screen handler uses it without a null test.
std::shared_ptr<HelperManager> HelperManager::create(Environment environment, Options options) {
    auto manager = std::make_shared<HelperManager>(Passkey{}, std::move(environment), std::move(options));
    const std::weak_ptr<HelperManager> weak = manager;
    ClamshellDisplayWatch::Inputs watched;
    watched.clock = manager->env_.clock;
    watched.mainQueue = manager->env_.mainQueue;
    watched.settings = manager->env_.settings;
    watched.displays = manager->env_.displays;
    // A weak reference avoids a cycle, since the manager owns the watch that holds this function.
    watched.proxy = [weak]() -> std::optional<HelperProxy> {
        auto current = weak.lock();
        return current ? current->proxy() : std::nullopt;
    };
    manager->clamshellWatch_ = std::make_shared<ClamshellDisplayWatch>(std::move(watched), manager->log_);
    manager->registration_.refreshStatus();
    manager->registration_.reconcileBundleRebuild();
    manager->observeApplicationEvents();
    return manager;
}

HelperManager::~HelperManager() {
    // Subscriptions go first, so that no new event reaches the parts while they are being stopped.
    // The connection is shut down last, after the ping timer and the approval poll that make use
    // of it.
    didBecomeActiveObserver_.reset();
    willResignActiveObserver_.reset();
    screenParamsObserver_.reset();
    settingsObserver_.reset();
    health_.stopPingTimer();
    registration_.stopApprovalPoll();
    connection_.shutdown();
}

void HelperManager::configure(std::function<std::optional<ConflictReport>()> conflictProbe) {
    options_.conflictProbe = std::move(conflictProbe);
}

void HelperManager::observeApplicationEvents() {
    const std::weak_ptr<HelperManager> weak = weak_from_this();
    const auto queue = env_.mainQueue;
    didBecomeActiveObserver_ = env_.notifications->addObserver(applicationDidBecomeActive, [weak, queue](const Notification&) {
        // The weak reference is passed as a parameter and not captured. Parameters are copied into
        // the coroutine frame, whereas captures would die with the temporary lambda while the
        // coroutine is still suspended.
        spawnOnMain(queue, [](std::weak_ptr<HelperManager> weakManager) -> Task<void> {
            auto manager = weakManager.lock();
            if (!manager) co_return;
            manager->health_.setApplicationActive(true);
            const auto current = manager->status.get().kind;
            if (current == HelperStatus::Kind::enabled) {
                manager->health_.startPingTimer();
                // The ping runs as a task of its own with a strong reference, so this handler ends
                // without waiting for the reply.
                spawnOnMain(manager->env_.mainQueue, [](std::shared_ptr<HelperManager> m) -> Task<void> {
                    co_await m->health_.ping();
                }(manager));
            } else if (current == HelperStatus::Kind::requiresApproval) {
                // The published status may be older than the person's visit to System Settings, so
                // the registration is read afresh. Unless it is now enabled, the approval poll is
                // left running.
                if (manager->options_.serviceFactory()->status() != HelperServiceStatus::enabled) co_return;
                // Stopped before connecting, so that a later tick does not start a second attempt
                // beside this one.
                manager->registration_.stopApprovalPoll();
                auto attempt = failureOf(manager->connection_.establish());
                if (const auto failure = co_await attempt) manager->log_.error("on-active connect failed: {}", *failure);
            }
        }(weak));
    });
    willResignActiveObserver_ = env_.notifications->addObserver(applicationWillResignActive, [weak, queue](const Notification&) {
        queue->post([weak] {
            auto manager = weak.lock();
            if (!manager) return;
            // Marked inactive before the timer stops, so the health checks already know the
            // application's state.
            manager->health_.setApplicationActive(false);
            manager->health_.stopPingTimer();
        });
    });
    screenParamsObserver_ =
        env_.notifications->addObserver(applicationDidChangeScreenParameters, [weak, queue](const Notification&) {
            queue->post([weak] {
                if (auto manager = weak.lock()) manager->clamshellWatch_->displaysChanged();
            });
        });
    settingsObserver_ = env_.settings->settings.subscribe([weak](const PelmoxSettings&) {
        if (auto manager = weak.lock()) manager->health_.reconcileSailingBand();
    });
}

// Both conditions are needed: a link can exist while the first pings are still out, and the status
// can still say enabled after the link has gone.
std::optional<HelperProxy> HelperManager::proxy() {
    if (!status.get().isEnabled() || !connection_.link()) return std::nullopt;
    return connection_.proxy();
}

// False means that nothing was sent and that `reply` will not run. True says only that the command
// was handed to the proxy; its outcome comes through `reply`. controlAvailable() is not consulted
// here, so callers ask it first. The two commands below keep the same contract.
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

// Each condition alone is enough to refuse. For example, a current helper with a known state still
// gives false while staleHelperPhase is anything but none.
bool HelperManager::controlAvailable() const {
    if (helperOutdated.get()) return false;
    if (!helperState.get()) return false;
    return staleHelperPhase.get() == StaleHelperPhase::none;
}

void HelperManager::refreshHelperStateNow() {
    // The task holds a strong reference, so the manager outlives the read even if its other owners
    // let go.
    spawnOnMain(env_.mainQueue, [](std::shared_ptr<HelperManager> manager) -> Task<void> {
        co_await manager->refreshHelperState();
    }(shared_from_this()));
}

Task<void> HelperManager::enable(bool interactive) { return enabler_.enable(interactive); }

Task<void> HelperManager::disable() { return enabler_.disable(); }

Task<void> HelperManager::resetHelper() { return enabler_.resetHelper(); }

Task<std::optional<std::string>> HelperManager::recoverAdvancedControl() { return enabler_.recoverAdvancedControl(); }

Task<void> HelperManager::approvalPollTick(std::weak_ptr<HelperManager> weak) {
    return DaemonRegistration::approvalPollTick(std::move(weak));
}

void HelperManager::checkApprovalNow() { registration_.checkApprovalNow(); }

Task<void> HelperManager::refreshHelperState() { return connection_.refreshState(); }

Task<void> HelperManager::sleepSeconds(double seconds) {
    // A number of seconds that cannot be converted to a duration becomes a wait of zero, not an
    // error.
    const Duration delay = durationFromSeconds(seconds).value_or(Duration::zero());
    MainThreadSleep pause(env_.clock, env_.mainQueue, delay);
    co_await pause;
}

void HelperManager::openLoginItems() {
    // Without an opener in the environment the request does nothing.
    if (env_.openLoginItemsSettings) env_.openLoginItemsSettings();
}

}  // namespace pelmox
