#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Helper/HelperCapabilities.h"
#include "Helper/HelperProtocol.h"
#include "Helper/HelperState.h"
#include "PelmoxHelper/ChargeControlKeys.h"
#include "PelmoxHelper/ChargeLimitEnforcer.h"
#include "PelmoxHelper/ClamshellKeepAwake.h"
#include "PelmoxHelper/DischargeStopReason.h"
#include "PelmoxHelper/ForceDischarge.h"
#include "PelmoxHelper/HelperClients.h"
#include "PelmoxHelper/HelperContext.h"
#include "PelmoxHelper/HelperPersistence.h"
#include "PelmoxHelper/HelperReplies.h"
#include "PelmoxHelper/HelperSensors.h"
#include "PelmoxHelper/HelperSleepWake.h"
#include "PelmoxHelper/HelperStateStore.h"
#include "PelmoxHelper/LeftOverChargeBlock.h"
#include "PelmoxHelper/TopUpGeneration.h"
#include "PelmoxHelper/TopUpToFull.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Hardware/PowerSources.h"
#include "Platform/Hardware/Registry.h"
#include "Platform/Hardware/SmcConnection.h"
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

// The helper daemon's command object: one method per protocol verb, each handed to the part
// that carries it out: the charge-limit loop (ChargeLimitEnforcer), force discharge
// (ForceDischarge), top-up (TopUpToFull), clamshell keep-awake (ClamshellKeepAwake), the clients
// (HelperClients) and sleep and wake (HelperSleepWake), over the state (HelperStateStore), the
// hardware (ChargeControlKeys, HelperSensors) and a block an earlier run left
// (LeftOverChargeBlock). It owns them all, wires them together, boots, resets and shuts down.
//
// Threads: every verb may be called from any thread. ping, capabilities and getState answer at
// once on the calling thread. Every other verb hands its work to the serial queue
// "com.pelmox.app.helper.smc" and answers from there; setChargeLimit and setSailingBand answer
// an out-of-range value at once on the calling thread. Each reply callback is called exactly
// once (quit has none); it must not block on the SMC queue. The parts run on that queue only.
//
// Lifetime: create() runs the boot and returns the one instance; the program keeps it for
// the life of the process. Queued and timed work holds it weakly. shutdownGracefully() ends the
// process.
class HelperImpl : public std::enable_shared_from_this<HelperImpl> {
    struct Passkey {};

public:
    static constexpr const char* smcQueueLabel = HelperContext::smcQueueLabel;
    static constexpr auto pollingInterval = ChargeLimitEnforcer::pollingInterval;
    static constexpr auto clientReleaseDelay = HelperClients::defaultReleaseDelay;
    static constexpr std::chrono::milliseconds shutdownTimeout{500};
    static constexpr auto preSleepTimeout = HelperSleepWake::preSleepTimeout;
    static constexpr std::int64_t topOffTickLimit = TopUpToFull::tickLimit;

    using DischargeStopReason = pelmox::DischargeStopReason;
    static std::string_view reasonName(DischargeStopReason reason) { return pelmox::reasonName(reason); }
    static std::string bannerCopy(DischargeStopReason reason) { return pelmox::bannerCopy(reason); }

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
    using SuccessReply = HelperSuccessReply;
    using RequestReply = std::function<void(HelperReply reply)>;

    // Boots: reads the state file (defaults when missing or corrupt), opens the SMC, creates
    // the native backend, probes the capabilities (waiting for the probe), queues the crash
    // recovery and starts the 30 s no-client timer. Throws std::invalid_argument when a
    // required dependency is missing.
    static std::shared_ptr<HelperImpl> create(Dependencies dependencies);

    HelperImpl(Passkey, Dependencies dependencies);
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
    void flushPreSleepPause() { sleepWake_.flushPreSleepPause(); }
    // Restarts a running enforcement loop at once; queues its work and returns.
    void evaluateOnWake() { sleepWake_.evaluateOnWake(); }

    // --- Ending ---
    // Restores every existing charge-control key to neutral, the native limit to 100, releases
    // all assertions, persists, then calls exitProcess(0) once the restore has finished or
    // 0.5 s (on the clock) have passed, whichever comes first. Blocks the calling thread
    // meanwhile (called on the SMC queue itself, it restores inline).
    void shutdownGracefully();
    // The SIGABRT handler's work: a fault line on "Boot", then shutdownGracefully().
    void abortSignalReceived();

    // --- Inspection ---
    HelperState currentStateSnapshot() const { return store_.snapshot(); }
    HelperCapabilities currentCapabilities() { return keys_.capabilities(); }
    std::int32_t processID() const { return processID_; }
    // The queue every SMC access and state change runs on.
    SerialQueue& smcQueue() { return context_.queue; }

private:
    void recoverFromCrash();
    void clearChargeLimitOnQueue(const SuccessReply& reply);
    void resetAllSMCKeysOnQueue(const SuccessReply& reply);
    void restoreForShutdown();
    void releaseAllAndRecord();

    // Queues `work` with the helper held weakly; a helper gone by then answers (false, none).
    void enqueue(SuccessReply reply, std::function<void(HelperImpl&, const SuccessReply&)> work);
    void logCommand(const std::string& command, const CallerIdentity& caller) const;

    // The parts in the order they are built: each uses only parts built before it and hears from
    // later ones through a callback (the enforcement tick, a discharge's own end, a reverted
    // state). Destroyed in reverse, so every timer goes before the context's queue.
    HelperContext context_;
    ChargeControlKeys keys_;
    HelperStateStore store_;
    HelperSensors sensors_;
    TopUpGeneration topUps_;
    ClamshellKeepAwake clamshell_;
    LeftOverChargeBlock leftOver_;
    ChargeLimitEnforcer charge_;
    ForceDischarge discharge_;
    TopUpToFull topUp_;
    HelperClients clients_;
    HelperSleepWake sleepWake_;

    std::function<void(int)> exitProcess_;
    std::int32_t processID_ = 0;
};

}  // namespace pelmox
