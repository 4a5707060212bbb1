/*
 * Talks to the SMC through one connection handle. A key operation first makes sure a handle
 * exists, then obtains the key's size and type, then sends the actual read or write request.
 * Controller requests go through call(), which swaps a stale handle for a new one and repeats the
 * request once. Key information is cached for the life of a handle and dropped when the connection
 * is reopened. A request has two outcomes to check: the I/O status of the call and the SMC's own
 * result byte in the output.
 */
#include "PelmoxHelper/SMCWriter.h"

#include <algorithm>
#include <cassert>

namespace pelmox {
namespace {

// Decimal, for the log: the bytes 0x02 and 0x10 give "[2, 16]", and no bytes give "[]".
std::string bracketedList(const std::vector<std::uint8_t>& bytes) {
    std::string text = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(bytes[i]);
    }
    return text + "]";
}

}  // namespace

SMCWriter::SMCWriter(std::shared_ptr<SmcConnection> smc) : smc_(std::move(smc)) { openConnection(); }

SMCWriter::~SMCWriter() {
    if (connection_ != SmcConnection::noHandle) smc_->close(connection_);
}

const std::set<std::string, std::less<>>& SMCWriter::forbiddenKeys() {
    static const std::set<std::string, std::less<>> keys{"BCLM", "CHWA", "DISC"};
    return keys;
}

bool SMCWriter::isStaleConnection(IOReturn status) {
    return status == IOReturnCode::noDevice || status == IOReturnCode::notOpen;
}

void SMCWriter::validateChargeLimitPercent(std::int64_t percent) {
    if (percent < 20 || percent > 100) throw WriterError::outOfRange(percent);
}

bool SMCWriter::matches(const std::vector<std::uint8_t>& readBack, const std::vector<std::uint8_t>& expected) {
    // The length test must come first: std::equal reads expected.size() bytes of the read-back
    // without checking that they exist.
    if (readBack.empty() || readBack.size() < expected.size()) return false;
    if (!std::equal(expected.begin(), expected.end(), readBack.begin())) return false;
    // Accepts the zero fill of a short write: expected 02 matches a read-back of 02 00 00 00, but
    // not 02 00 00 01.
    return std::all_of(readBack.begin() + static_cast<std::ptrdiff_t>(expected.size()), readBack.end(),
                       [](std::uint8_t byte) { return byte == 0; });
}

std::uint32_t SMCWriter::fourCharCode(std::string_view key) {
    const auto code = smcFourCharCode(key);
    assert(code && "SMC keys are four bytes");
    return code.value_or(0);
}

SMCParamStruct SMCWriter::request(std::string_view key, std::uint8_t command, const SMCKeyInfoData& info) {
    // The zeroed struct supplies the fill bytes when writeKey copies in a value shorter than the
    // key.
    SMCParamStruct input{};
    input.key = fourCharCode(key);
    input.data8 = command;
    input.keyInfo.dataSize = info.dataSize;
    input.keyInfo.dataType = info.dataType;
    return input;
}

// On failure connection_ is left as it was, which is noHandle at both call sites: at construction
// and after reopenConnection has reset it.
void SMCWriter::openConnection() {
    const SmcConnection::Opened opened = smc_->open();
    if (!opened.serviceFound) {
        log_.fault("AppleSMC service not found at init");
        return;
    }
    if (opened.status != IOReturnCode::success) {
        log_.fault("IOServiceOpen(AppleSMC) failed: {}", opened.status);
        return;
    }
    connection_ = opened.handle;
}

bool SMCWriter::ensureConnection() { return connection_ != SmcConnection::noHandle || reopenConnection(); }

bool SMCWriter::reopenConnection() {
    if (connection_ != SmcConnection::noHandle) {
        // The member is reset before the new open, so a failed one can't leave a closed handle for
        // the destructor to close again.
        smc_->close(connection_);
        connection_ = SmcConnection::noHandle;
    }
    keyInfoCache_.clear();
    openConnection();
    if (connection_ != SmcConnection::noHandle) {
        log_.notice("AppleSMC connection reopened after stale-handle recovery");
        return true;
    }
    log_.fault("AppleSMC reopen failed — writes will continue to fail until launchd respawns");
    return false;
}

// One controller call, with the single retry after a stale handle was replaced.
SMCWriter::CallOutcome SMCWriter::call(const SMCParamStruct& input) {
    CallOutcome outcome;
    outcome.status = smc_->callStruct(connection_, SmcConnection::structSelector, input, outcome.output);
    // When reopening fails, the caller gets the original stale status; a second stale status is
    // returned without another attempt.
    if (!isStaleConnection(outcome.status) || !reopenConnection()) return outcome;
    outcome.output = SMCParamStruct{};
    outcome.status = smc_->callStruct(connection_, SmcConnection::structSelector, input, outcome.output);
    return outcome;
}

// Asks the controller once per key and connection. Only successes are cached, so a missing key is
// asked for again each time, and `info` is left untouched on failure.
std::optional<SMCWriter::WriterError> SMCWriter::keyInfo(std::string_view key, SMCKeyInfoData& info) {
    if (const auto cached = keyInfoCache_.find(key); cached != keyInfoCache_.end()) {
        info = cached->second;
        return std::nullopt;
    }
    const CallOutcome outcome = call(request(key, SmcCommand::getKeyInfo, SMCKeyInfoData{}));
    if (outcome.status != IOReturnCode::success) return WriterError::keyInfoFailed(outcome.status);
    if (outcome.output.result == SmcResult::keyNotFound) return WriterError::keyNotFound(std::string(key));
    // The call itself went through, so there is no I/O status to report.
    if (outcome.output.result != SmcResult::success) return WriterError::keyInfoFailed(0);
    info = outcome.output.keyInfo;
    // Stored after call(), which may have emptied the cache while replacing a stale handle.
    keyInfoCache_.emplace(std::string(key), info);
    return std::nullopt;
}

SMCWriter::KeyRead SMCWriter::readKey(std::string_view key) {
    if (!ensureConnection()) return {WriterError::smcUnavailable(), {}};
    SMCKeyInfoData info;
    if (auto error = keyInfo(key, info)) return {std::move(error), {}};
    const CallOutcome outcome = call(request(key, SmcCommand::readKey, info));
    if (outcome.status != IOReturnCode::success) {
        return {WriterError::writeFailed(outcome.status, outcome.output.result), {}};
    }
    if (outcome.output.result != SmcResult::success) return {WriterError::writeFailed(0, outcome.output.result), {}};
    // dataSize comes from the controller, so the copy is capped at the buffer's length.
    const std::size_t count = std::min<std::size_t>(info.dataSize, sizeof outcome.output.bytes);
    return {std::nullopt, std::vector<std::uint8_t>(outcome.output.bytes, outcome.output.bytes + count)};
}

std::optional<SMCWriter::WriterError> SMCWriter::writeKey(std::string_view key,
                                                          const std::vector<std::uint8_t>& valueBytes) {
    if (forbiddenKeys().contains(key)) {
        log_.fault("Refused to write forbidden SMC key {} — FR-017", std::string(key));
        return WriterError::forbiddenKey(std::string(key));
    }
    if (!ensureConnection()) return WriterError::smcUnavailable();
    SMCKeyInfoData info;
    if (auto error = keyInfo(key, info)) return error;
    // Only a longer value is refused: one byte for a four-byte key passes, two bytes for a
    // one-byte key give expected 1, actual 2.
    if (info.dataSize < valueBytes.size()) {
        return WriterError::payloadSizeMismatch(info.dataSize, static_cast<std::int64_t>(valueBytes.size()));
    }
    SMCParamStruct input = request(key, SmcCommand::writeKey, info);
    std::copy_n(valueBytes.begin(), std::min(valueBytes.size(), sizeof input.bytes), input.bytes);
    const CallOutcome outcome = call(input);
    if (outcome.status != IOReturnCode::success) {
        log_.fault("kSMCWriteKey {} IOConnect failed: {}", std::string(key), outcome.status);
        return WriterError::writeFailed(outcome.status, outcome.output.result);
    }
    if (outcome.output.result != SmcResult::success) {
        log_.fault("kSMCWriteKey {} smcResult={}", std::string(key), outcome.output.result);
        return WriterError::writeFailed(0, outcome.output.result);
    }
    log_.notice("SMC write {} bytes={}", std::string(key), bracketedList(valueBytes));
    return std::nullopt;
}

SMCWriter::VerifiedWrite SMCWriter::writeKeyAndVerify(std::string_view key,
                                                      const std::vector<std::uint8_t>& valueBytes) {
    if (forbiddenKeys().contains(key)) return {WriterError::forbiddenKey(std::string(key)), false};
    const KeyRead before = readKey(key);
    // A failed first read is no reason to stop; the write goes ahead and reports any error of its
    // own.
    if (!before.error && matches(before.bytes, valueBytes)) return {std::nullopt, true};
    if (auto error = writeKey(key, valueBytes)) return {std::move(error), false};
    const KeyRead after = readKey(key);
    // A failed read-back also counts as unverified, and its error is not passed on.
    return {std::nullopt, !after.error && matches(after.bytes, valueBytes)};
}

bool SMCWriter::readKeyExists(std::string_view key) {
    if (!ensureConnection()) return false;
    SMCKeyInfoData info;
    // Every failure counts as absent, a kernel error as much as keyNotFound.
    return !keyInfo(key, info).has_value();
}

HelperCapabilities SMCWriter::probeCapabilities() {
    const bool chte = readKeyExists("CHTE");
    const bool ch0b = readKeyExists("CH0B");
    const bool ch0c = readKeyExists("CH0C");
    const bool chie = readKeyExists("CHIE");
    const bool ch0i = readKeyExists("CH0I");
    HelperCapabilities capabilities;
    capabilities.tahoeCharging = chte;
    // The newer key wins when both generations answer: CHTE, CH0B and CH0C together give
    // tahoeCharging alone. CH0B without CH0C gives neither.
    capabilities.preTahoeCharging = ch0b && ch0c && !chte;
    capabilities.tahoeDischarge = chie;
    capabilities.preTahoeDischarge = ch0i && !chie;
    log_.notice("capability probe: tahoeC={} preTahoeC={} (metaB={} metaC={}) tahoeD={} preTahoeD={}",
                capabilities.tahoeCharging, capabilities.preTahoeCharging, ch0b, ch0c, capabilities.tahoeDischarge,
                capabilities.preTahoeDischarge);
    return capabilities;
}

}  // namespace pelmox
