/*
 * Decides whether this copy of the application may register the privileged helper, and builds the
 * refusal that says why not. registrationRefusal() judges only the values passed to it and reads
 * neither the file system nor the live environment, so every combination can be tried without a
 * real install. processEnvironment(), isInstalledProgramLocation() and isReleaseInstall() are the
 * parts that look at the system and can supply those values. A refusal carries two texts, a
 * detailed one for logs and one worded for a view.
 */
#include "Services/HelperClient/HelperRegistrationPolicy.h"

#include <sys/stat.h>
#include <unistd.h>  // environ

#include <utility>

#include "Services/Lifecycle/LaunchAtLoginManager.h"

namespace pelmox {

EnvironmentMap processEnvironment() {
    EnvironmentMap env;
    // environ itself can be null, for example after clearenv(), so the pointer is checked as well
    // as the entry it points to.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // Only the first '=' splits, so "A=b=c" becomes "A" with the value "b=c". An entry without
        // one is skipped, and emplace keeps the first value when a name occurs twice.
        const auto equals = text.find('=');
        if (equals == std::string::npos) continue;
        env.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return env;
}

// The base class is initialized first and copies the description, so moving it into description_
// afterwards leaves what() intact.
RegistrationRefused::RegistrationRefused(Kind kind, std::string bundlePath, std::string description)
    : std::runtime_error(description), kind_(kind), bundlePath_(std::move(bundlePath)),
      description_(std::move(description)) {}

RegistrationRefused RegistrationRefused::nonInstalledLocation(std::string bundlePath) {
    // The text has to be built before bundlePath is moved into the refusal, or the path could be
    // missing from it.
    std::string text = "helper registration refused: app bundle at " + bundlePath +
                       " is not an installed location — registering would poison BTM with a dev-path parent record "
                       "(set PELMOX_ALLOW_DEV_HELPER=1 to override)";
    return RegistrationRefused(Kind::nonInstalledLocation, std::move(bundlePath), std::move(text));
}

RegistrationRefused RegistrationRefused::notDeveloperIDSigned(std::string bundlePath) {
    std::string text = "helper registration refused: app bundle at " + bundlePath +
                       " is not Developer ID-signed by team K4ZQ8TLM2V — registering a non-notarized build would "
                       "bind the helper label to a wrong launch constraint and poison BTM (set "
                       "PELMOX_ALLOW_DEV_HELPER=1 to override)";
    return RegistrationRefused(Kind::notDeveloperIDSigned, std::move(bundlePath), std::move(text));
}

RegistrationRefused RegistrationRefused::runningUnderXCTest() {
    return RegistrationRefused(Kind::runningUnderXCTest, {},
                               "helper registration refused: running under XCTest — registering would write a "
                               "test-host parent record into the BTM database");
}

std::string RegistrationRefused::errorDescription() const {
    switch (kind_) {
        case Kind::nonInstalledLocation:
            return installFirstMessage;
        case Kind::notDeveloperIDSigned:
            // The stand-in for a release signature: a program owned by root that nobody else can write.
            return "This copy of Pelmox can be changed by your user, so the privileged helper won't trust it. "
                   "Install Pelmox as root (sudo make install, into /usr/local) and start that copy, or set " +
                   std::string(HelperRegistrationPolicy::allowDevHelperVariable) + "=1 to use a development helper.";
        case Kind::runningUnderXCTest:
            return "Battery Control can't be set up while Pelmox is running under tests.";
    }
    return description_;
}

std::optional<RegistrationRefused> HelperRegistrationPolicy::registrationRefusal(const EnvironmentMap& env,
                                                                                 bool isInstalledLocation,
                                                                                 bool isDeveloperIDSigned,
                                                                                 const std::string& bundlePath) {
    // The presence of either variable is enough, even with an empty value.
    if (env.contains("XCTestConfigurationFilePath") || env.contains("XCTestBundlePath")) {
        return RegistrationRefused::runningUnderXCTest();
    }
    if (const auto allow = env.find(allowDevHelperVariable); allow != env.end() && allow->second == "1") {
        return std::nullopt;
    }
    // The location is judged first, so a copy that fails both rules is told to install rather than
    // about its ownership.
    if (!isInstalledLocation) return RegistrationRefused::nonInstalledLocation(bundlePath);
    if (!isDeveloperIDSigned) return RegistrationRefused::notDeveloperIDSigned(bundlePath);
    return std::nullopt;
}

bool HelperRegistrationPolicy::isRunningUnderXCTest(const EnvironmentMap& env, std::string_view processName) {
    return env.contains("XCTestConfigurationFilePath") || env.contains("XCTestBundlePath") ||
           processName == "xctest";
}

bool HelperRegistrationPolicy::isInstalledProgramLocation(const std::filesystem::path& executable,
                                                           const std::filesystem::path& home) {
    // The same rule as launch at login's, so the two never disagree about one copy.
    return LaunchAtLoginManager::isInstalledAppLocation(executable, LaunchAtLoginManager::defaultInstallRoots(home));
}

bool HelperRegistrationPolicy::isReleaseInstall(const std::filesystem::path& executable) {
    struct stat info {};
    // stat() follows symbolic links, so the program a link points to is judged. A path that cannot
    // be examined counts as no release install.
    if (::stat(executable.c_str(), &info) != 0) return false;
    // 0022 covers the write bits of group and others: mode 0755 passes, while 0775 leaves 0020 and
    // fails.
    return S_ISREG(info.st_mode) && info.st_uid == 0 && (info.st_mode & 0022) == 0;
}

}  // namespace pelmox
