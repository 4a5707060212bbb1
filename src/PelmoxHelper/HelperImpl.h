#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Helper/HelperCapabilities.h"
#include "Helper/HelperProtocol.h"
#include "Helper/HelperState.h"
#include "PelmoxHelper/ClamshellSleepController.h"
#include "PelmoxHelper/HelperLogThrottle.h"
#include "PelmoxHelper/HelperPersistence.h"
#include "PelmoxHelper/IOPMAssertionManager.h"
#include "PelmoxHelper/PowerUIChargeBackend.h"
#include "PelmoxHelper/SMCWriter.h"
#include "PelmoxHelper/SystemPowerObserver.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Concurrency/TimerSource.h"
#include "Platform/Hardware/PowerSources.h"
#include "Platform/Hardware/Registry.h"
#include "Platform/Hardware/SmcConnection.h"
#include "Platform/Logging/Logger.h"
#include "Platform/PowerManagement/LidState.h"
#include "Platform/PowerManagement/PowerAssertions.h"
#include "Platform/PowerManagement/PowerEvents.h"
#include "Platform/PowerManagement/SleepSetting.h"
#include "Platform/PowerManagement/SmartChargeClient.h"

namespace pelmox {

// Who sent a command; written to the log, never used for a decision (admission happens when
// the listener accepts the connection). A pid of 0 stands for "no peer": the helper's own
// process id is logged instead. Unknown texts stay empty.
struct HelperCallerIdentity {
    std::int32_t pid = 0;
    std::string signingID;  // the client's executable, as the listener identified it
    std::string teamID;     // the client's user id, as text
    std::string cdHashHex;  // lower-case hex digest of the client's executable, when known
};

// The helper daemon's single command object: one method per protocol verb, the owner of the
// SMC writer, the native charge backend, the state file, the power assertions and the
// SleepDisabled controller, and the keeper of HelperState.
//
// Threads: every verb may be called from any thread. ping, capabilities and getState answer at
// once on the calling thread. Every other verb hands its work to the serial queue
// "com.pelmox.app.helper.smc" and answers from there; setChargeLimit answers an out-of-range
// limit at once on the calling thread. Each reply callback is called exactly once (quit has
// none); it must not block on the SMC queue.
//
// Lifetime: create() runs the boot and returns the one instance; the program keeps it for
// the life of the process. Queued work holds it weakly. shutdownGracefully() ends the process.
class HelperImpl : public std::enable_shared_from_this<HelperImpl> {
    struct Passkey {};

public:
    static constexpr const char* smcQueueLabel = "com.pelmox.app.helper.smc";
    static constexpr std::chrono::seconds pollingInterval{5};
    static constexpr std::chrono::seconds clientReleaseDelay{30};
    static constexpr std::chrono::milliseconds shutdownTimeout{500};
    static constexpr std::chrono::milliseconds preSleepTimeout{100};
    static constexpr std::chrono::seconds clamshellMaxDuration{3600};
    static constexpr std::int64_t clamshellThermalCapCelsius = 45;
    static constexpr std::int64_t dischargeReboundPoints = 3;
    static constexpr std::int64_t maxUnreadableTicks = 3;
    static constexpr std::int64_t topOffTickLimit = 1440;  // two hours of 5 s ticks
    // setChargeLimit's answer on a Mac with neither charge-control keys nor a system limit.
    static constexpr const char* chargeLimitUnsupportedMessage = "Charge limiting isn't supported on this Mac.";
    // setChargeLimit's answer when the first write of the new limit did not read back equal.
    static constexpr const char* chargeLimitUnverifiedMessage =
        "The charge controller didn't keep the new setting, so the limit isn't held yet. The helper keeps trying.";

    // Why a discharge stopped by itself; the name is what the stop log line prints.
    enum class DischargeStopReason {
        floorReached,
        targetReached,
        lidClosed,
        systemWillSleep,
        clamshellTimeout,
        clamshellOverheated,
        clamshellDisarmed,
        chargeInhibitLost,
    };
    static std::string_view reasonName(DischargeStopReason reason);
    // The user-facing sentence stored in lastDischargeAbortReason.
    static std::string bannerCopy(DischargeStopReason reason);
    // 30 % with the lid closed, 20 % with it open.
    static std::int64_t effectiveDischargeFloorPercent(bool lidClosed);

    using CallerIdentity = HelperCallerIdentity;

    struct Dependencies {
        std::shared_ptr<Clock> clock;                       // null: the system clock
        std::shared_ptr<SmcConnection> smc;                 // required
        std::shared_ptr<SmartChargeFramework> smartCharge;  // null: no native charge backend
        std::filesystem::path stateDirectory;               // required; holds "state.json"
        HelperPersistence::Options persistenceOptions;
        std::shared_ptr<PowerAssertions> powerAssertions;   // required
        std::shared_ptr<SleepSetting> sleepSetting;         // required
        std::shared_ptr<Registry> registry;                 // required: the battery entry
        std::shared_ptr<PowerSources> powerSources;         // required: the battery percentage
        std::shared_ptr<LidState> lidState;                 // null: the lid counts as open
        std::shared_ptr<PowerEvents> powerEvents;           // null: no sleep/wake handling
        std::optional<std::string> helperVersion;           // stamped into the state at boot
        std::int32_t processID = 0;                         // 0: getpid()
        // Ends the process after shutdown. Default: flush stdio, then _exit(status).
        std::function<void(int status)> exitProcess;
        // How long charging stays held after the last client left (development daemons and
        // tests shorten it).
        Duration clientReleaseDelay = HelperImpl::clientReleaseDelay;
    };

    using PIDReply = std::function<void(std::uint64_t processID)>;
    // The record's JSON object, or null for the protocol's "empty data".
    using DataReply = std::function<void(nlohmann::json data)>;
    // success true comes without an error; success false with one, except when the helper
    // was already gone when the queued work ran.
    using SuccessReply = std::function<void(bool success, std::optional<HelperErrorInfo> error)>;
    using RequestReply = std::function<void(HelperReply reply)>;

    // Boots: reads the state file (defaults when missing or corrupt), opens the SMC, creates
    // the native backend, probes the capabilities (waiting for the probe), queues the crash
    // recovery and starts the 30 s no-client timer. Throws std::invalid_argument when a
    // required dependency is missing.
    static std::shared_ptr<HelperImpl> create(Dependencies dependencies);

    HelperImpl(Passkey, Dependencies dependencies);
    ~HelperImpl();
    HelperImpl(const HelperImpl&) = delete;
    HelperImpl& operator=(const HelperImpl&) = delete;

    // --- Protocol verbs, in interface order ---
    void ping(const PIDReply& reply);
    void capabilities(const DataReply& reply);
    void setChargeLimit(std::uint8_t percent, SuccessReply reply, const CallerIdentity& caller = {});
    void clearChargeLimit(SuccessReply reply, const CallerIdentity& caller = {});
    void forceDischarge(bool enabled, SuccessReply reply, const CallerIdentity& caller = {});
    void setClamshellKeepAwake(bool armed, SuccessReply reply, const CallerIdentity& caller = {});
    void releaseLimitUntilFullThenRestore(SuccessReply reply, const CallerIdentity& caller = {});
    void cancelTopUp(SuccessReply reply, const CallerIdentity& caller = {});
    void getState(const DataReply& reply);
    void resetAllSMCKeys(SuccessReply reply, const CallerIdentity& caller = {});
    // Restores the SMC and ends the process; no reply.
    void quit();
    // The band below the limit in which charging is neither paused nor resumed: 1...20, else 400.
    // Stored and persisted; the loop reads it at its next tick.
    void setSailingBand(std::uint8_t band, SuccessReply reply, const CallerIdentity& caller = {});

    // A decoded request: runs its verb and answers with the matching reply record. quit is
    // never answered.
    void handle(const HelperRequest& request, RequestReply reply, const CallerIdentity& caller = {});

    // --- Clients (the listener calls these; each only queues its work and returns) ---
    // An accepted connection: counted; re-arms enforcement when a limit was set.
    void clientDidConnect();
    // Its end: counted down (never below 0); at 0 the 30 s release timer starts.
    void clientDidDisconnect();
    // Boot calls it with its own start time. When the run before may have left charging held
    // (a limit stored, a charge-inhibit key engaged, or no readable state file and a native
    // limit below 100), charging goes back to the system at start + 30 s unless a client has set
    // or armed a limit by then; clients that connect without one do not keep the block.
    void noClientSince(MonotonicTime start);

    // --- Sleep and wake (the power observer calls these on the main thread) ---
    // Stops a discharge and writes the pre-sleep charging pause on the SMC queue; blocks the
    // caller for at most 0.1 s (on the clock), finished or not.
    void flushPreSleepPause();
    // Restarts a running enforcement loop at once; queues its work and returns.
    void evaluateOnWake();

    // --- Ending ---
    // Restores every existing charge-control key to neutral, the native limit to 100, releases
    // all assertions, persists, then calls exitProcess(0) once the restore has finished or
    // 0.5 s (on the clock) have passed, whichever comes first. Blocks the calling thread
    // meanwhile (called on the SMC queue itself, it restores inline).
    void shutdownGracefully();
    // The SIGABRT handler's work: a fault line on "Boot", then shutdownGracefully().
    void abortSignalReceived();

    // --- Inspection ---
    HelperState currentStateSnapshot() const;
    HelperCapabilities currentCapabilities();
    std::int32_t processID() const { return processID_; }
    // The queue every SMC access and state change runs on.
    SerialQueue& smcQueue() { return smcQueue_; }

private:
    using WriteResult = std::optional<SMCWriterError>;  // no value: success

    void recoverFromCrash();

    // State and capabilities
    void mutateState(const std::function<void(HelperState&)>& change);
    void persistCurrentState();
    void revertToDurableState();
    HelperCapabilities composedCapabilities();
    std::uint64_t bumpTopOffGeneration();
    HelperDate nowDate() const;

    // Shared steps (SMC queue)
    void stopPollingLoop();
    void disarmClamshellKeepAwake();
    void releaseDischargeAssertion();

    // Enforcement loop (SMC queue)
    void setChargeLimitOnQueue(std::int64_t percent, const SuccessReply& reply);
    void clearChargeLimitOnQueue(const SuccessReply& reply);
    // The first tick follows after `firstTick` (at once by default).
    void startPollingLoop(std::int64_t target, Duration firstTick = Duration::zero());
    void pollOnce(std::int64_t target);
    // What one tick did: whether it wrote the charging keys (or the native limit), and how.
    struct TickOutcome {
        bool wrote = false;
        WriteResult failure;
    };
    TickOutcome enforceOnce(std::int64_t target);
    WriteResult writeChargingPause(const HelperCapabilities& caps);
    WriteResult writeChargingResume(const HelperCapabilities& caps);
    WriteResult writeChargingKeys(const HelperCapabilities& caps, bool pause);
    WriteResult writeNativeLimit(PowerUIChargeBackend& backend, std::int64_t target);
    bool canControlCharging(const HelperCapabilities& caps) const;
    void recordWriteVerified(bool verified);
    void reportEnforcement(std::string_view action, const WriteResult& result);
    std::optional<std::int64_t> currentBatteryCapacityPercent() const;
    std::optional<bool> externalPowerConnected() const;
    std::int64_t currentSailingBand() const;

    // Clients (SMC queue)
    void clientConnectedOnQueue();
    void clientDisconnectedOnQueue();
    void startClientReleaseTimer();
    void cancelClientReleaseTimer();
    void suspendEnforcementForNoClient();
    // Charging back to the system: the resume write, and no discharge, heat pause or top-up.
    void resumeNormalCharging(const HelperCapabilities& caps);
    std::unique_ptr<TimerSource> startOneShot(MonotonicTime deadline, std::function<void()> fire);
    // The block an earlier run may have left (crash recovery finds it).
    void noteLeftOverBlock();
    void startLeftOverReleaseTimer(MonotonicTime deadline);
    void releaseLeftOverBlock();
    // Something took charging in hand (a limit, a resume): the left-over block is over.
    void settleLeftOverBlock();
    bool chargeInhibitEngaged();
    bool nativeLimitBelowFull();

    // Force discharge (SMC queue)
    void forceDischargeOnQueue(bool enabled, const SuccessReply& reply);
    void startForceDischarge(const SuccessReply& reply);
    void stopForceDischargeByUser(const SuccessReply& reply);
    // The watchdog branch of the tick.
    void dischargeWatchdogTick(std::int64_t target);
    std::optional<DischargeStopReason> watchdogVerdict(std::int64_t capacity, std::int64_t target);
    void stopForceDischargeInternal(DischargeStopReason reason);
    WriteResult writeDischargeOn(const HelperCapabilities& caps);
    WriteResult writeDischargeOff(const HelperCapabilities& caps);
    bool isClamshellClosed() const;
    std::optional<std::int64_t> currentBatteryTemperatureCelsius() const;

    // Clamshell keep-awake (SMC queue)
    void armClamshellKeepAwake(const SuccessReply& reply);
    void disarmClamshellKeepAwakeByRequest(const SuccessReply& reply);

    // Top-up (SMC queue)
    void startTopUpOnQueue(const SuccessReply& reply);
    void scheduleTopOffRestoreLoop(std::uint64_t generation);
    void topOffTick(std::uint64_t generation, std::int64_t restoreLimit, std::int64_t tickCount);
    void finishTopUp(std::int64_t restoreLimit);
    std::uint64_t currentTopOffGeneration() const;
    void cancelTopOffRestoreTimer();

    // Sleep and wake (SMC queue)
    void preSleepOnQueue();
    void wakeOnQueue();

    // Reset and shutdown (SMC queue)
    void resetAllSMCKeysOnQueue(const SuccessReply& reply);
    WriteResult writeNeutralKeys(bool logFailures);
    WriteResult restoreNativeLimit(bool logFailure);
    void restoreForShutdown();

    // Queues `work` with the helper held weakly; a helper gone by then answers (false, none).
    void enqueue(SuccessReply reply, std::function<void(HelperImpl&, const SuccessReply&)> work);
    void logCommand(const std::string& command, const CallerIdentity& caller) const;
    CallerIdentity resolvedCaller(const CallerIdentity& caller) const;
    static HelperErrorInfo makeError(int code, std::string message);
    static HelperErrorInfo smcNSError(const SMCWriterError& error);

    // Fields 1 to 7 of the command object, in creation order.
    Logger log_{"com.pelmox.app.helper", "HelperImpl"};
    std::shared_ptr<Clock> clock_;
    SerialQueue smcQueue_;
    SMCWriter writer_;
    std::unique_ptr<PowerUIChargeBackend> nativeChargeBackend_;
    HelperPersistence persistence_;
    IOPMAssertionManager pmAssertions_;
    ClamshellSleepController clamshellSleep_;

    std::shared_ptr<Registry> registry_;
    std::shared_ptr<PowerSources> powerSources_;
    std::shared_ptr<LidState> lidState_;
    std::unique_ptr<SystemPowerObserver> powerObserver_;
    std::function<void(int)> exitProcess_;
    std::int32_t processID_ = 0;
    Duration clientReleaseDelay_;
    // Whether boot found a readable state file; without one, nothing says how the run before
    // left charging.
    bool stateFileLoadedAtBoot_ = false;

    // Confined to the SMC queue.
    bool clamshellKeepAwakeArmed_ = false;
    std::optional<WallTime> clamshellClosedAt_;
    std::optional<std::int64_t> dischargeMinCapacitySeen_;
    std::int64_t consecutiveNilCapacityReads_ = 0;
    std::optional<std::string> lastEnforcementOutcome_;
    std::unique_ptr<TimerSource> pollingTimer_;
    std::optional<IOPMAssertionID> dischargeAssertionID_;
    std::int64_t activeClientCount_ = 0;
    // Clients can come and go by the thousand; their lines are throttled.
    HelperLogThrottle clientLines_{log_, HelperLogThrottle::connections()};
    std::unique_ptr<TimerSource> clientReleaseTimer_;
    // Charging may still be held by an earlier run; settled by a limit or a resume.
    bool leftOverBlock_ = false;
    std::unique_ptr<TimerSource> leftOverReleaseTimer_;
    std::unique_ptr<TimerSource> topOffRestoreTimer_;

    // Each lock guards only its field, held around a copy or a small change, never two at once
    // and never across SMC or file work.
    mutable std::mutex capabilitiesLock_;
    std::optional<HelperCapabilities> cachedCapabilities_;
    mutable std::mutex stateLock_;
    HelperState state_;
    mutable std::mutex topOffGenerationLock_;
    std::uint64_t topOffGeneration_ = 0;
};

}  // namespace pelmox
