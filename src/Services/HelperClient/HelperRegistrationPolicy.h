#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pelmox {

// The process environment as name → value.
using EnvironmentMap = std::map<std::string, std::string>;

// The live environment of this process.
EnvironmentMap processEnvironment();

// Why registering the helper daemon was refused before the system was asked: a registration
// from the wrong copy of the application leaves a record in the system's background-items
// database that is hard to remove.
class RegistrationRefused : public std::runtime_error {
public:
    enum class Kind { nonInstalledLocation, notDeveloperIDSigned, runningUnderXCTest };

    // What a copy that is not installed is told to do.
    static constexpr const char* installFirstMessage =
        "Install Pelmox (make install) and start the installed copy, then try again — the privileged helper can "
        "only be installed for an installed copy.";

    static RegistrationRefused nonInstalledLocation(std::string bundlePath);
    static RegistrationRefused notDeveloperIDSigned(std::string bundlePath);
    static RegistrationRefused runningUnderXCTest();

    Kind kind() const { return kind_; }
    const std::string& bundlePath() const { return bundlePath_; }
    // The text for logs (what()).
    const std::string& description() const { return description_; }
    // The sentence a view may show.
    std::string errorDescription() const;

    bool operator==(const RegistrationRefused& other) const {
        return kind_ == other.kind_ && bundlePath_ == other.bundlePath_;
    }

private:
    RegistrationRefused(Kind kind, std::string bundlePath, std::string description);

    Kind kind_;
    std::string bundlePath_;
    std::string description_;
};

// The rules in front of every registration, in order: a test host always refuses;
// "PELMOX_ALLOW_DEV_HELPER" set to exactly "1" lifts the two rules after it; a copy outside an
// installed location refuses; a copy that is not a release build of the maker refuses.
struct HelperRegistrationPolicy {
    static constexpr const char* allowDevHelperVariable = "PELMOX_ALLOW_DEV_HELPER";

    // No value: no refusal.
    static std::optional<RegistrationRefused> registrationRefusal(const EnvironmentMap& env, bool isInstalledLocation,
                                                                  bool isDeveloperIDSigned,
                                                                  const std::string& bundlePath);

    // The environment names a test host ("XCTestConfigurationFilePath", "XCTestBundlePath") or
    // the process is one ("xctest").
    static bool isRunningUnderXCTest(const EnvironmentMap& env, std::string_view processName);

    // An installed program: its resolved path lies under /usr/, /opt/ or the user's ~/.local/,
    // where the package manager or the user's installer puts programs, not in a build tree.
    static bool isInstalledProgramLocation(const std::filesystem::path& executable, const std::filesystem::path& home);

    // The stand-in for a release signature on a system without code signing: the executable is
    // a regular file owned by root and writable by nobody else, as a package install leaves it.
    static bool isReleaseInstall(const std::filesystem::path& executable);
};

}  // namespace pelmox
