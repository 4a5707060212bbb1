/*
 * Polls the controller for one byte and turns each answer into a published gate state. Work
 * reaches the serial queue through whenAlive or through the polling timer, so the members need no
 * lock. A poll asks the native probe once one has been adopted; before that it reads the key, and
 * a missing key leads to fallBackOrStop, which either adopts the probe or ends polling for good.
 * The connection stays open while polling is stopped and is closed by the destructor.
 */
#include "Services/ChargeLimit/ChargeGateReader.h"

namespace pelmox {
namespace {

constexpr std::uint32_t keyCHTE = 0x43485445;  // "CHTE"
constexpr std::uint32_t expectedDataSize = 4;

}  // namespace

// The system's smart-charge client as a gate source: whether its own charge limit is set and
// engaged. Made only when every step of finding the client works.
class ChargeGateReader::NativeProbe {
public:
    // The steps run from cheapest to most specific, and each relies on the one before: the class
    // is looked up after its framework has loaded, and isMCLSupported is called only once the
    // client is known to answer all three selectors. A failure at any step yields null, which
    // fallBackOrStop reads as "no such source".
    static std::unique_ptr<NativeProbe> create(SmartChargeFramework& framework) {
        static constexpr std::string_view className = "PowerUISmartChargeClient";
        if (!framework.load(powerUIPath)) return nullptr;
        if (!framework.hasClientClass(className)) return nullptr;
        auto client = framework.makeClient(className, "Pelmox");
        if (!client) return nullptr;
        for (auto selector : {"isMCLSupported", "isMCLCurrentlyEnabled:", "getMCLLimitWithError:"}) {
            if (!client->respondsTo(selector)) return nullptr;
        }
        if (!client->isMCLSupported()) return nullptr;
        return std::unique_ptr<NativeProbe>(new NativeProbe(std::move(client)));
    }

    // Only a limit from 1 to 99 counts as set. A limit of 80 gives paused when it is engaged and
    // charging when it is not; 0 or 100 gives charging without the second call. An error in either
    // call gives unknown, so a failed query is never taken for charging.
    ChargeGateState currentGateState() {
        std::optional<SmartChargeCallError> error;
        const std::uint32_t limit = client_->getMCLLimit(error);
        if (error) return ChargeGateState::unknown;
        if (limit == 0 || limit > 99) return ChargeGateState::charging;
        std::optional<SmartChargeCallError> engagedError;
        const bool engaged = client_->isMCLCurrentlyEnabled(engagedError);
        if (engagedError) return ChargeGateState::unknown;
        return engaged ? ChargeGateState::paused : ChargeGateState::charging;
    }

private:
    explicit NativeProbe(std::shared_ptr<SmartChargeClient> client) : client_(std::move(client)) {}
    std::shared_ptr<SmartChargeClient> client_;
};

std::shared_ptr<ChargeGateReader> ChargeGateReader::create(Environment environment) {
    auto reader = std::make_shared<ChargeGateReader>(Passkey{}, std::move(environment));
    // The opening is queued here because weak_from_this is still empty inside the constructor. As
    // the queue is serial, a setActive that follows create runs after this first attempt.
    reader->whenAlive(&ChargeGateReader::openConnectionIfPossible);
    return reader;
}

ChargeGateReader::ChargeGateReader(Passkey, Environment environment)
    : environment_(std::move(environment)),
      queue_(environment_.queue ? environment_.queue : std::make_shared<SerialQueue>(queueLabel, environment_.clock)) {}

ChargeGateReader::~ChargeGateReader() {
    if (pollingTimer_) pollingTimer_->cancel();
    if (connection_ != SmcConnection::noHandle) environment_.smc->close(connection_);
}

ValuePublisher<ChargeGateState> ChargeGateReader::statePublisher() const { return stateSubject_.publisher(); }

void ChargeGateReader::setActive(bool active) {
    whenAlive(active ? &ChargeGateReader::startPolling : &ChargeGateReader::stopPolling);
}

ChargeGateState ChargeGateReader::mapByte(std::uint8_t byte) {
    switch (byte) {
        case 0: return ChargeGateState::charging;
        case 1: return ChargeGateState::paused;
        default: return ChargeGateState::unknown;
    }
}

void ChargeGateReader::whenAlive(void (ChargeGateReader::*work)()) {
    std::weak_ptr<ChargeGateReader> weak = weak_from_this();
    // The lock holds the reader for the whole call, so it cannot be destroyed halfway through the
    // work; if it is already gone, the block does nothing.
    queue_->async([weak, work] {
        if (auto self = weak.lock()) (self.get()->*work)();
    });
}

void ChargeGateReader::openConnectionIfPossible() {
    const SmcConnection::Opened opened = environment_.smc->open();
    // A failed open leaves the handle at 0, so the next start of polling tries again.
    if (!opened.serviceFound || opened.status != IOReturnCode::success) {
        stateSubject_.send(ChargeGateState::unknown);
        return;
    }
    connection_ = opened.handle;
}

void ChargeGateReader::startPolling() {
    if (sessionUnsupported_) return;
    // This is the only retry after a failed open. If it fails too, no timer is started, and
    // nothing happens until the next setActive(true).
    if (connection_ == SmcConnection::noHandle) openConnectionIfPossible();
    if (connection_ == SmcConnection::noHandle) return;
    // A second start replaces the running timer, so two starts in a row never leave two timers
    // polling.
    if (pollingTimer_) pollingTimer_->cancel();
    pollingTimer_ = std::make_unique<TimerSource>(queue_, environment_.clock);
    std::weak_ptr<ChargeGateReader> weak = weak_from_this();
    pollingTimer_->schedule(Duration::zero(), pollInterval, [weak] {
        if (auto self = weak.lock()) self->poll();
    });
    pollingTimer_->resume();
}

// Only the timer goes: the connection, the cached key shape and an adopted probe stay for the next
// start.
void ChargeGateReader::stopPolling() {
    if (pollingTimer_) pollingTimer_->cancel();
    pollingTimer_.reset();
}

void ChargeGateReader::poll() {
    if (sessionUnsupported_) return;
    if (nativeProbe_) {
        publish(nativeProbe_->currentGateState());
        return;
    }
    if (connection_ == SmcConnection::noHandle) return;
    const ReadResult result = readCHTE();
    switch (result.outcome) {
        case ReadOutcome::value: publish(mapByte(result.byte)); return;
        // A failed read publishes unknown but leaves the timer running, so a passing fault clears
        // at the next poll. Only keyNotFound changes the source.
        case ReadOutcome::readFailed: publish(ChargeGateState::unknown); return;
        case ReadOutcome::keyNotFound: fallBackOrStop(); return;
    }
}

void ChargeGateReader::fallBackOrStop() {
    if (environment_.smartCharge) nativeProbe_ = NativeProbe::create(*environment_.smartCharge);
    if (nativeProbe_) {
        log_.notice("CHTE not found — falling back to native PowerUI charge-limit mirror (macOS 27+)");
        // The probe's first answer goes out in the same poll, so subscribers need not wait another
        // interval.
        publish(nativeProbe_->currentGateState());
        return;
    }
    // The flag is never cleared, so a later setActive(true) returns at the top of startPolling and
    // starts no timer.
    sessionUnsupported_ = true;
    stopPolling();
    publish(ChargeGateState::unsupported);
}

// Sends each state and limits only the log. Say charging was logged at 0 s and the gate turns
// paused at 20 s: that line is held back and lastLoggedState_ stays charging, so the first publish
// from 60 s on that still carries paused logs it. A change that reverts within the interval leaves
// no line.
void ChargeGateReader::publish(ChargeGateState state) {
    stateSubject_.send(state);
    const MonotonicTime now = environment_.clock->monotonicNow();
    if (state == lastLoggedState_) return;
    if (lastLoggedAt_ && now - *lastLoggedAt_ < logInterval) return;
    log_.debug("CHTE state changed: {}", caseName(state));
    lastLoggedState_ = state;
    lastLoggedAt_ = now;
}

// The first read takes two calls, one for the key's size and type and one for its value; later
// reads reuse the cached shape and take one. If the cached read fails, the shape is dropped and
// asked for again within the same poll.
ChargeGateReader::ReadResult ChargeGateReader::readCHTE() {
    if (cachedCHTEDataSize_ && cachedCHTEDataType_) {
        const ReadResult cached = readCHTEValue(keyCHTE, *cachedCHTEDataSize_, *cachedCHTEDataType_);
        if (cached.outcome == ReadOutcome::value) return cached;
        // The key may have changed shape (firmware update, controller restart): ask again.
        cachedCHTEDataSize_.reset();
        cachedCHTEDataType_.reset();
    }
    SMCParamStruct input{};
    input.key = keyCHTE;
    input.data8 = SmcCommand::getKeyInfo;
    SMCParamStruct output{};
    if (environment_.smc->callStruct(connection_, SmcConnection::structSelector, input, output) !=
        IOReturnCode::success) {
        // An empty ReadResult means readFailed, so a failed call is tried again at the next poll
        // and does not set off the permanent fallback.
        return {};
    }
    if (output.result == SmcResult::keyNotFound) return {ReadOutcome::keyNotFound};
    if (output.result != SmcResult::success) return {};
    const std::uint32_t dataSize = output.keyInfo.dataSize;
    // A key of another size is handled like a missing one, so that mapByte never sees a byte from
    // a layout it was not written for.
    if (dataSize != expectedDataSize) return {ReadOutcome::keyNotFound};
    const std::uint32_t dataType = output.keyInfo.dataType;
    cachedCHTEDataSize_ = dataSize;
    cachedCHTEDataType_ = dataType;
    return readCHTEValue(keyCHTE, dataSize, dataType);
}

// Returns value or readFailed, never keyNotFound; only the key-info query in readCHTE can decide
// that the key is missing.
ChargeGateReader::ReadResult ChargeGateReader::readCHTEValue(std::uint32_t key, std::uint32_t dataSize,
                                                             std::uint32_t dataType) {
    SMCParamStruct input{};
    input.key = key;
    input.keyInfo.dataSize = dataSize;
    input.keyInfo.dataType = dataType;
    input.data8 = SmcCommand::readKey;
    SMCParamStruct output{};
    const IOReturn status = environment_.smc->callStruct(connection_, SmcConnection::structSelector, input, output);
    if (status != IOReturnCode::success || output.result != SmcResult::success) return {};
    // Of the four bytes read, only the first carries the state passed on to mapByte.
    return {ReadOutcome::value, output.bytes[0]};
}

}  // namespace pelmox
