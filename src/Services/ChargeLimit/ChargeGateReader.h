#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Concurrency/TimerSource.h"
#include "Platform/Hardware/SmcConnection.h"
#include "Platform/Logging/Logger.h"
#include "Platform/PowerManagement/SmartChargeClient.h"
#include "Services/ChargeLimit/ChargeLimitObservation.h"

namespace pelmox {

// Tells whether the system holds the battery's charging right now. Reads the charge-inhibit key
// "CHTE" over its own read-only controller connection every 5 s while active, never writing.
// A controller without the key makes it switch, for the rest of the run, to the system's
// smart-charge client (whether the system's own limit is engaged); with neither it publishes
// `unsupported` and stops.
//
// All state lives on its serial queue "com.pelmox.app.chargelimit.gate"; states are published
// there. Every member may be called from any thread. Owned through shared_ptr: queued work
// and timer ticks hold the reader weakly. Destruction cancels the timer and closes the
// connection.
class ChargeGateReader final : public ChargeGateReading,
                               public std::enable_shared_from_this<ChargeGateReader> {
    struct Passkey {};

public:
    static constexpr const char* queueLabel = "com.pelmox.app.chargelimit.gate";
    static constexpr Duration pollInterval = std::chrono::seconds(5);
    static constexpr Duration logInterval = std::chrono::seconds(60);
    static constexpr const char* powerUIPath = "/System/Library/PrivateFrameworks/PowerUI.framework/PowerUI";

    struct Environment {
        std::shared_ptr<SmcConnection> smc;
        std::shared_ptr<SmartChargeFramework> smartCharge;  // null: the system has none
        std::shared_ptr<Clock> clock = Clock::system();
        // The reader's queue; null: a queue of its own labelled queueLabel on `clock`.
        std::shared_ptr<SerialQueue> queue;
    };

    // Queues the opening of the controller connection; polling waits for setActive(true).
    static std::shared_ptr<ChargeGateReader> create(Environment environment);
    ChargeGateReader(Passkey, Environment environment);
    ~ChargeGateReader() override;
    ChargeGateReader(const ChargeGateReader&) = delete;
    ChargeGateReader& operator=(const ChargeGateReader&) = delete;

    // The current state at once, then each change, on the reader's queue.
    ValuePublisher<ChargeGateState> statePublisher() const override;
    // Queued: true starts polling (first read at once), false stops it.
    void setActive(bool active) override;

    // 0 is charging, 1 paused, anything else unknown.
    static ChargeGateState mapByte(std::uint8_t byte);

    class NativeProbe;

private:
    enum class ReadOutcome { value, keyNotFound, readFailed };
    struct ReadResult {
        ReadOutcome outcome = ReadOutcome::readFailed;
        std::uint8_t byte = 0;
    };

    void whenAlive(void (ChargeGateReader::*work)());
    void openConnectionIfPossible();
    void startPolling();
    void stopPolling();
    void poll();
    void fallBackOrStop();
    void publish(ChargeGateState state);
    ReadResult readCHTE();
    ReadResult readCHTEValue(std::uint32_t key, std::uint32_t dataSize, std::uint32_t dataType);

    const Environment environment_;
    std::shared_ptr<SerialQueue> queue_;
    CurrentValueSubject<ChargeGateState> stateSubject_{ChargeGateState::unknown};
    Logger log_{"com.pelmox.app.chargelimit", "GateReader"};

    SmcConnection::Handle connection_ = SmcConnection::noHandle;
    std::unique_ptr<TimerSource> pollingTimer_;
    bool sessionUnsupported_ = false;
    ChargeGateState lastLoggedState_ = ChargeGateState::unknown;
    std::optional<MonotonicTime> lastLoggedAt_;
    std::unique_ptr<NativeProbe> nativeProbe_;
    std::optional<std::uint32_t> cachedCHTEDataSize_;
    std::optional<std::uint32_t> cachedCHTEDataType_;
};

}  // namespace pelmox
