/*
 * Turns the exception from a failed enable into the sentence one screen shows, or into nothing.
 * The overload for an exception pointer rethrows it to recover its type and passes an EnableError
 * on to the other overload, which picks the sentence by kind. A screen opts out of a kind by
 * leaving its sentence empty or its function unset; exceptions of other types always produce text.
 */
#include "ViewModels/BatteryControl/EnableErrorMessages.h"

#include "Services/HelperClient/HelperRegistrationPolicy.h"

namespace pelmox {
namespace {

// Maps an empty sentence to no value, so a caller can test the optional alone and never shows a
// blank banner.
std::optional<std::string> nonEmpty(const std::string& sentence) {
    if (sentence.empty()) return std::nullopt;
    return sentence;
}

}  // namespace

std::optional<std::string> enableErrorMessage(const EnableError& error, const EnableErrorTexts& texts) {
    using Kind = EnableError::Kind;
    switch (error.kind()) {
        case Kind::conflictTool:
            // Calling an empty std::function throws std::bad_function_call, hence the test first.
            // A function that is set may still return an empty string, which nonEmpty turns into
            // no banner.
            if (!texts.conflictTool) return std::nullopt;
            return nonEmpty(texts.conflictTool(error.toolName()));
        case Kind::nativeSliderActive:
            if (!texts.nativeSliderActive) return std::nullopt;
            return nonEmpty(texts.nativeSliderActive(error.currentValue()));
        case Kind::notRegistered:
            return nonEmpty(texts.notRegistered);
        case Kind::unknownStatus:
            return nonEmpty(texts.unknownStatus);
        case Kind::unsupportedHardware:
            return nonEmpty(texts.unsupportedHardware);
        case Kind::launchdDisableOverride:
            return nonEmpty(texts.launchdDisableOverride);
        case Kind::bundleNotInstalled:
            return nonEmpty(texts.bundleNotInstalled);
    }
    return std::nullopt;
}

std::optional<std::string> enableErrorMessage(const std::exception_ptr& error, const EnableErrorTexts& texts) {
    // std::rethrow_exception must not be given a null pointer.
    if (!error) return std::nullopt;
    try {
        // Rethrowing is how the type held by an exception_ptr is found. The handlers are tried
        // from top to bottom, so the specific types have to stay above std::exception.
        std::rethrow_exception(error);
    } catch (const EnableError& enableError) {
        return enableErrorMessage(enableError, texts);
    } catch (const RegistrationRefused& refusal) {
        // Its description is the log's; the person reads what to do.
        return texts.otherErrorPrefix + refusal.errorDescription();
    } catch (const std::exception& other) {
        return texts.otherErrorPrefix + other.what();
    } catch (...) {
        // Reached by thrown values outside std::exception, which carry no description to read.
        return texts.otherErrorPrefix + "unknown error";
    }
}

const EnableErrorTexts& settingsPaneEnableErrorTexts() {
    // Built once on the first call and kept until the program ends, so the returned reference may
    // be held. The designated initializers must follow the order in which the struct declares its
    // fields.
    static const EnableErrorTexts texts{
        .conflictTool = {},
        .nativeSliderActive = {},
        .notRegistered = "Couldn't register the helper. Open Login Items and check whether Pelmox Helper appears "
                         "there, then try again.",
        .unknownStatus = "The helper returned an unexpected status. Try Reset Helper, or restart Pelmox and try again.",
        .unsupportedHardware = "This Mac doesn't support advanced battery control — it requires Apple Silicon with a "
                               "built-in battery on macOS 14 or later.",
        .launchdDisableOverride = {},
        .bundleNotInstalled =
            "Install Pelmox (make install), start the installed copy and turn on Battery Control again.",
        .otherErrorPrefix = "Couldn't enable advanced battery control: ",
    };
    return texts;
}

}  // namespace pelmox
