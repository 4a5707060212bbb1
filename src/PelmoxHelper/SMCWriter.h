#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Helper/HelperCapabilities.h"
#include "Helper/SMCParamStruct.h"
#include "PelmoxHelper/SMCWriterError.h"
#include "Platform/Hardware/SmcConnection.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// The helper's only path to the System Management Controller: opens the AppleSMC user client,
// caches key information per connection, reads, writes (refusing the forbidden keys), checks
// writes by reading them back, and recovers once from a stale connection handle.
//
// No lock: after creation every call is made on the helper's SMC queue. Failures come back as
// SMCWriterError values, never thrown (except validateChargeLimitPercent). Keys must be
// four-byte names.
class SMCWriter {
public:
    using WriterError = SMCWriterError;

    struct KeyRead {
        std::optional<WriterError> error;
        std::vector<std::uint8_t> bytes;  // the first min(dataSize, 32) value bytes
    };
    struct VerifiedWrite {
        std::optional<WriterError> error;
        bool verified = false;
    };

    // Opens the connection at once; a failed open is retried by every later operation.
    explicit SMCWriter(std::shared_ptr<SmcConnection> smc);
    ~SMCWriter();
    SMCWriter(const SMCWriter&) = delete;
    SMCWriter& operator=(const SMCWriter&) = delete;

    KeyRead readKey(std::string_view key);
    // One unverified write; a shorter value than the key's size is zero-filled.
    std::optional<WriterError> writeKey(std::string_view key, const std::vector<std::uint8_t>& valueBytes);
    // Skips the write when the key already matches; otherwise writes and reads back. A write
    // that succeeded but does not read back equal is success with verified false.
    VerifiedWrite writeKeyAndVerify(std::string_view key, const std::vector<std::uint8_t>& valueBytes);
    // A connection exists (or can be re-established) and the key-information request succeeds.
    bool readKeyExists(std::string_view key);
    // The four SMC-derived members; nativeCharging is always false here.
    HelperCapabilities probeCapabilities();

    // Accepts 20...100; throws WriterError::outOfRange otherwise.
    static void validateChargeLimitPercent(std::int64_t percent);
    // The read-back is non-empty, at least as long as `expected`, begins with it and is zero
    // after it.
    static bool matches(const std::vector<std::uint8_t>& readBack, const std::vector<std::uint8_t>& expected);
    // True exactly for noDevice and notOpen.
    static bool isStaleConnection(IOReturn status);
    static const std::set<std::string, std::less<>>& forbiddenKeys();

    bool isConnected() const { return connection_ != SmcConnection::noHandle; }

private:
    struct CallOutcome {
        IOReturn status = IOReturnCode::success;
        SMCParamStruct output;
    };

    void openConnection();
    bool ensureConnection();
    bool reopenConnection();
    std::optional<WriterError> keyInfo(std::string_view key, SMCKeyInfoData& info);
    CallOutcome call(const SMCParamStruct& input);
    static std::uint32_t fourCharCode(std::string_view key);
    static SMCParamStruct request(std::string_view key, std::uint8_t command, const SMCKeyInfoData& info);

    Logger log_{"com.pelmox.app.helper", "SMCWriter"};
    std::shared_ptr<SmcConnection> smc_;
    SmcConnection::Handle connection_ = SmcConnection::noHandle;
    std::map<std::string, SMCKeyInfoData, std::less<>> keyInfoCache_;
};

}  // namespace pelmox
