// The sentences for a failed enable: each case of the helper manager's errors, other errors, and
// a screen that answers some cases without a banner.

#include <gtest/gtest.h>

#include <stdexcept>

#include "Services/HelperClient/HelperRegistrationPolicy.h"
#include "ViewModels/BatteryControl/EnableErrorMessages.h"

namespace pelmox {
namespace {

// Each row is asked twice, once as a typed error and once through an exception pointer, and both
// overloads have to agree. A row with std::nullopt expects no sentence at all, which is different
// from an empty string.
TEST(EnableErrorMessagesTest, TheSettingsPaneWordsEveryCase) {
    struct Row {
        EnableError error;
        std::optional<std::string> message;
    };
    const Row rows[] = {
        {EnableError::conflictTool("AlDente", "file:///Applications/AlDente.app"), std::nullopt},
        {EnableError::nativeSliderActive(80), std::nullopt},
        {EnableError::notRegistered(),
         "Couldn't register the helper. Open Login Items and check whether Pelmox Helper appears there, then try "
         "again."},
        {EnableError::unknownStatus(),
         "The helper returned an unexpected status. Try Reset Helper, or restart Pelmox and try again."},
        {EnableError::unsupportedHardware(),
         "This Mac doesn't support advanced battery control — it requires Apple Silicon with a built-in battery on "
         "macOS 14 or later."},
        {EnableError::launchdDisableOverride(), std::nullopt},
        {EnableError::bundleNotInstalled(),
         "Install Pelmox (make install), start the installed copy and turn on Battery Control again."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(enableErrorMessage(row.error, settingsPaneEnableErrorTexts()), row.message) << row.error.what();
        // make_exception_ptr keeps the EnableError type, so the pointer overload has to recognise
        // it and give the case's own answer. If it were treated as just another exception, the
        // rows with std::nullopt would get the prefix and description instead.
        EXPECT_EQ(enableErrorMessage(std::make_exception_ptr(row.error), settingsPaneEnableErrorTexts()), row.message)
            << row.error.what();
    }
}

TEST(EnableErrorMessagesTest, AnotherErrorReadsThePrefixAndItsDescription) {
    const auto error = std::make_exception_ptr(std::runtime_error("The operation couldn't be completed."));
    EXPECT_EQ(enableErrorMessage(error, settingsPaneEnableErrorTexts()),
              "Couldn't enable advanced battery control: The operation couldn't be completed.");
    // Default texts hold no prefix, so the description stands alone, without a stray colon or
    // space before it.
    EXPECT_EQ(enableErrorMessage(error, EnableErrorTexts{}), "The operation couldn't be completed.");
    // A null pointer means no error happened, so the result is std::nullopt and not the bare
    // prefix.
    EXPECT_EQ(enableErrorMessage(std::exception_ptr{}, settingsPaneEnableErrorTexts()), std::nullopt);
}

// A refused registration reads as what the person can do, not as the log's description.
TEST(EnableErrorMessagesTest, ARefusedRegistrationReadsAsWhatToDo) {
    const auto refusal = std::make_exception_ptr(RegistrationRefused::notDeveloperIDSigned("/home/u/.local/bin/Pelmox"));
    // The default texts are passed here, so the sentence comes from the refusal itself and not
    // from a screen's wording. The path given to the refusal does not appear in it.
    EXPECT_EQ(enableErrorMessage(refusal, EnableErrorTexts{}),
              "This copy of Pelmox can be changed by your user, so the privileged helper won't trust it. Install "
              "Pelmox as root (sudo make install, into /usr/local) and start that copy, or set "
              "PELMOX_ALLOW_DEV_HELPER=1 to use a development helper.");
}

// Texts for the two conflicts are functions, because their sentences include the tool's name or
// the slider's value; unknownStatus is a plain string. A case whose text is left unset gives
// std::nullopt.
TEST(EnableErrorMessagesTest, AScreenCanWordTheConflictsWithTheirValues) {
    EnableErrorTexts texts;
    texts.conflictTool = [](const std::string& name) { return "A different battery tool — " + name + " — is here."; };
    texts.nativeSliderActive = [](int value) { return "Slider at " + std::to_string(value) + "%."; };
    texts.unknownStatus = "unknown";
    // The second argument is absent here, so the sentence has to be built from the name alone.
    EXPECT_EQ(enableErrorMessage(EnableError::conflictTool("Battery Toolkit", std::nullopt), texts),
              "A different battery tool — Battery Toolkit — is here.");
    // Zero is a real slider value and must reach the function; a truth test on the value would
    // lose this sentence.
    EXPECT_EQ(enableErrorMessage(EnableError::nativeSliderActive(0), texts), "Slider at 0%.");
    EXPECT_EQ(enableErrorMessage(EnableError::unknownStatus(), texts), "unknown");
    EXPECT_EQ(enableErrorMessage(EnableError::notRegistered(), texts), std::nullopt);
}

}  // namespace
}  // namespace pelmox
