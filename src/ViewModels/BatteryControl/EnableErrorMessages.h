#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "Services/HelperClient/HelperManagerTypes.h"

namespace pelmox {

// One screen's sentences for a failed enable. The helper manager's errors carry no words, and the
// screens that enable the helper word them differently; a case a screen answers some other way
// (a permission sheet, or the helper status alone) keeps an empty sentence.
struct EnableErrorTexts {
    std::function<std::string(const std::string& toolName)> conflictTool;
    std::function<std::string(int currentValue)> nativeSliderActive;
    std::string notRegistered;
    std::string unknownStatus;
    std::string unsupportedHardware;
    std::string launchdDisableOverride;
    std::string bundleNotInstalled;
    // Put before the description of an error that is not an EnableError; may be empty.
    std::string otherErrorPrefix;
};

// The sentence a screen shows for `error` (the exception an enable threw), or none when that
// screen shows no banner for it. An EnableError takes its case's sentence; any other exception
// reads `otherErrorPrefix` followed by its description.
std::optional<std::string> enableErrorMessage(const std::exception_ptr& error, const EnableErrorTexts& texts);
std::optional<std::string> enableErrorMessage(const EnableError& error, const EnableErrorTexts& texts);

// The battery-control settings pane's sentences: conflicts become the permission sheet and a
// launchd override shows through the helper status, so those three have none.
const EnableErrorTexts& settingsPaneEnableErrorTexts();

}  // namespace pelmox
