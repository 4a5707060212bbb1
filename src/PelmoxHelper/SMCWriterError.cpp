/*
 * Builds the writer's failure values and turns them into the error a command replies with. Each
 * factory formats its text for the runtime_error base, then sets just the fields its case uses,
 * leaving the others zero or empty. first_ and second_ serve several cases: expected and actual
 * size for a mismatch, first_ alone for a percentage. The kind therefore has to be known before an
 * accessor's value means anything.
 */
#include "PelmoxHelper/SMCWriterError.h"

namespace pelmox {

SMCWriterError::SMCWriterError(Case kind, std::string description)
    : std::runtime_error(std::move(description)), kind_(kind) {}

SMCWriterError SMCWriterError::forbiddenKey(std::string key) {
    SMCWriterError error(Case::forbiddenKey, "Refused to write forbidden SMC key " + key);
    // Moved only after the description was built from it; the other order would put a moved-from
    // string in the text.
    error.text_ = std::move(key);
    return error;
}

SMCWriterError SMCWriterError::keyInfoFailed(std::int32_t kernelReturn) {
    SMCWriterError error(Case::keyInfoFailed, "kSMCGetKeyInfo failed (kIOReturn=" + std::to_string(kernelReturn) + ")");
    error.kernelReturn_ = kernelReturn;
    return error;
}

SMCWriterError SMCWriterError::keyNotFound(std::string key) {
    SMCWriterError error(Case::keyNotFound, "SMC key " + key + " not found on this host");
    error.text_ = std::move(key);
    return error;
}

SMCWriterError SMCWriterError::writeFailed(std::int32_t kernelReturn, std::uint8_t smcResult) {
    // The result byte prints as a number, since to_string promotes it to int: writeFailed(0, 132)
    // ends in "(kIOReturn=0, smcResult=132)".
    SMCWriterError error(Case::writeFailed, "kSMCWriteKey failed (kIOReturn=" + std::to_string(kernelReturn) +
                                                ", smcResult=" + std::to_string(smcResult) + ")");
    error.kernelReturn_ = kernelReturn;
    error.smcResult_ = smcResult;
    return error;
}

SMCWriterError SMCWriterError::payloadSizeMismatch(std::int64_t expected, std::int64_t actual) {
    SMCWriterError error(Case::payloadSizeMismatch, "Payload size mismatch (expected=" + std::to_string(expected) +
                                                        ", actual=" + std::to_string(actual) + ")");
    error.first_ = expected;
    error.second_ = actual;
    return error;
}

SMCWriterError SMCWriterError::outOfRange(std::int64_t percent) {
    SMCWriterError error(Case::outOfRange, "Charge limit " + std::to_string(percent) + " outside [20, 100]");
    error.first_ = percent;
    return error;
}

SMCWriterError SMCWriterError::nativeControlFailed(std::string message) {
    SMCWriterError error(Case::nativeControlFailed, "Native charge control failed: " + message);
    error.text_ = std::move(message);
    return error;
}

SMCWriterError SMCWriterError::smcUnavailable() { return SMCWriterError(Case::smcUnavailable, "AppleSMC service unavailable"); }

HelperErrorInfo SMCWriterError::helperError() const {
    HelperErrorInfo error;
    error.message = description();
    switch (kind_) {
        case Case::keyNotFound:
        case Case::smcUnavailable: error.code = PelmoxHelperError::codeUnsupportedCapability; break;
        case Case::outOfRange: error.code = PelmoxHelperError::codeOutOfRange; break;
        // Covers the write, key-information, size, forbidden-key and native-control failures; a
        // case added to the enum lands here too.
        default: error.code = PelmoxHelperError::codeSMCWriteFailed; break;
    }
    if (kind_ == Case::writeFailed) error.smcResult = smcResult_;
    return error;
}

bool SMCWriterError::operator==(const SMCWriterError& other) const {
    // The description isn't compared; it is derived from the kind and these fields, and unused
    // fields are equal by default.
    return kind_ == other.kind_ && text_ == other.text_ && kernelReturn_ == other.kernelReturn_ &&
           smcResult_ == other.smcResult_ && first_ == other.first_ && second_ == other.second_;
}

}  // namespace pelmox
