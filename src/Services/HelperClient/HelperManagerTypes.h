#pragma once

#include <exception>
#include <optional>
#include <string>

namespace pelmox {

// The connection status that views show. Two errors are equal when their sentences are.
struct HelperStatus {
    enum class Kind {
        disabled,          // no usable helper in this process
        requiresApproval,  // registered, waiting for the person to allow it; the approval poll runs
        enabled,           // connected and answering; only now is there a proxy
        error,             // a failure the person must see; `message` is the whole sentence
    };

    Kind kind = Kind::disabled;
    std::string message;  // error only

    static HelperStatus disabled() { return {Kind::disabled, {}}; }
    static HelperStatus requiresApproval() { return {Kind::requiresApproval, {}}; }
    static HelperStatus enabled() { return {Kind::enabled, {}}; }
    static HelperStatus error(std::string sentence) { return {Kind::error, std::move(sentence)}; }

    bool isEnabled() const { return kind == Kind::enabled; }
    bool operator==(const HelperStatus&) const = default;
};

// "disabled", "requiresApproval", "enabled" or "error(<sentence>)", for logs and tests.
std::string describe(const HelperStatus& status);

// The repair of a helper binary older than the application, in this order. Control is
// available only in `none`.
enum class StaleHelperPhase { none, restarting, resetting, failed };

std::string describe(StaleHelperPhase phase);

// The errors enable(interactive) throws itself. They carry no sentence: each catching view words
// them; what() is a developer's description for the log. Equal by case and payload.
class EnableError : public std::exception {
public:
    enum class Kind {
        conflictTool,            // another charge limiter is installed
        nativeSliderActive,      // the system's own charge limit is below 100 %
        notRegistered,           // registered, but the service then says not registered or not found
        unknownStatus,           // an unknown registration status, or an unreadable own signing team
        unsupportedHardware,     // battery control is not available on this Mac
        launchdDisableOverride,  // launchd keeps a disable override that was not cleared
        bundleNotInstalled,      // refused: the application is not in an installed location
    };

    static EnableError conflictTool(std::string name, std::optional<std::string> openURL);
    static EnableError nativeSliderActive(int currentValue);
    static EnableError notRegistered() { return EnableError(Kind::notRegistered); }
    static EnableError unknownStatus() { return EnableError(Kind::unknownStatus); }
    static EnableError unsupportedHardware() { return EnableError(Kind::unsupportedHardware); }
    static EnableError launchdDisableOverride() { return EnableError(Kind::launchdDisableOverride); }
    static EnableError bundleNotInstalled() { return EnableError(Kind::bundleNotInstalled); }

    Kind kind() const { return kind_; }
    const std::string& toolName() const { return toolName_; }                // conflictTool
    const std::optional<std::string>& openURL() const { return openURL_; }  // conflictTool
    int currentValue() const { return currentValue_; }                       // nativeSliderActive

    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const EnableError& other) const {
        return kind_ == other.kind_ && toolName_ == other.toolName_ && openURL_ == other.openURL_ &&
               currentValue_ == other.currentValue_;
    }

private:
    explicit EnableError(Kind kind);

    Kind kind_;
    std::string toolName_;
    std::optional<std::string> openURL_;
    int currentValue_ = 0;
    std::string description_;
};

// Refusals that mean battery control cannot work on this Mac or fights another tool: the wish
// to have it on is dropped, so nothing tries again until the person asks.
inline bool turnsBatteryControlOff(EnableError::Kind kind) {
    return kind == EnableError::Kind::conflictTool || kind == EnableError::Kind::nativeSliderActive ||
           kind == EnableError::Kind::unsupportedHardware;
}

// Time budgets of the first pings on a new connection, in seconds.
struct PingBudgets {
    double coldInitial = 10.0;  // first connection in this process
    double retryPause = 3.0;    // pause before the cold retry
    double coldRetry = 5.0;
    double warm = 2.0;  // a connection succeeded before in this process: no retry
};

// What to do with an outdated helper, given what was tried already.
enum class StaleHelperAction { settle, restart, reset, giveUp };

struct StaleHelperPolicy {
    static StaleHelperAction next(bool outdated, bool restartAttempted, bool resetAttempted) {
        if (!outdated) return StaleHelperAction::settle;
        if (!restartAttempted) return StaleHelperAction::restart;
        if (!resetAttempted) return StaleHelperAction::reset;
        return StaleHelperAction::giveUp;
    }
};

}  // namespace pelmox
