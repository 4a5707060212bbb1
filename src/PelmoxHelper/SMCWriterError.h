#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "Helper/HelperProtocol.h"

namespace pelmox {

// A failure of the SMC writer, with its details and a fixed description text. Returned as a
// value by every writer operation; thrown only by SMCWriter::validateChargeLimitPercent.
class SMCWriterError : public std::runtime_error {
public:
    enum class Case {
        forbiddenKey,
        keyInfoFailed,
        keyNotFound,
        writeFailed,
        payloadSizeMismatch,
        outOfRange,
        nativeControlFailed,
        smcUnavailable,
    };

    static SMCWriterError forbiddenKey(std::string key);
    static SMCWriterError keyInfoFailed(std::int32_t kernelReturn);
    static SMCWriterError keyNotFound(std::string key);
    static SMCWriterError writeFailed(std::int32_t kernelReturn, std::uint8_t smcResult);
    static SMCWriterError payloadSizeMismatch(std::int64_t expected, std::int64_t actual);
    static SMCWriterError outOfRange(std::int64_t percent);
    static SMCWriterError nativeControlFailed(std::string message);
    static SMCWriterError smcUnavailable();

    Case kind() const { return kind_; }
    const std::string& key() const { return text_; }      // forbiddenKey, keyNotFound
    const std::string& message() const { return text_; }  // nativeControlFailed
    std::int32_t kernelReturn() const { return kernelReturn_; }
    std::uint8_t smcResult() const { return smcResult_; }
    std::int64_t expected() const { return first_; }
    std::int64_t actual() const { return second_; }
    std::int64_t percent() const { return first_; }

    std::string description() const { return what(); }

    // The error a command answers with: keyNotFound and smcUnavailable give 503, outOfRange
    // 400, every other case 500; writeFailed also carries its SMC result byte.
    HelperErrorInfo helperError() const;

    bool operator==(const SMCWriterError& other) const;

private:
    SMCWriterError(Case kind, std::string description);

    Case kind_;
    std::string text_;
    std::int32_t kernelReturn_ = 0;
    std::uint8_t smcResult_ = 0;
    std::int64_t first_ = 0;
    std::int64_t second_ = 0;
};

}  // namespace pelmox
