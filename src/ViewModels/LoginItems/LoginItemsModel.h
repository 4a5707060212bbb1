#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Platform/Concurrency/Signal.h"
#include "Platform/System/HelperServiceController.h"

namespace pelmox {

// The simulated system's Login Items window, where a person allows background items: here the
// one Pelmox registers, its privileged helper, with the switch that allows it (what
// `pelmox-probe helper approve` and `revoke` do). It shows the registration as the service
// management holds it, read afresh whenever the window opens. Main thread only.
class LoginItemsModel {
public:
    struct Registration {
        // The helper's registration as the service management holds it.
        std::function<HelperServiceStatus()> status;
        // Allows or disallows it; throws std::exception with a description when that fails.
        std::function<void(bool allowed)> setAllowed;
        // After the person's change was stored: Pelmox looks at the registration again.
        std::function<void()> afterChange;
    };

    static constexpr const char* title = "Login Items";
    static constexpr const char* heading = "Allow in the Background";
    static constexpr const char* explanation =
        "Programs that may run in the background on this simulated Mac once you allow them. Pelmox's helper holds "
        "the battery at its charge limit.";
    static constexpr const char* helperName = "Pelmox Helper";
    static constexpr const char* switchName = "Allow Pelmox Helper in the background";

    explicit LoginItemsModel(Registration registration);

    // Reads the registration again (the window opened).
    void refresh();

    bool allowed() const { return status_ == HelperServiceStatus::enabled; }
    // The switch can be flipped only for a registered helper.
    bool switchEnabled() const;
    // What the row says under the helper's name.
    std::string detail() const;
    // Why the last change failed; cleared by the next change or refresh.
    const std::optional<std::string>& problem() const { return problem_; }

    // The person flipped the switch.
    void setAllowed(bool allowed);

    Signal<> changed;

private:
    Registration registration_;
    HelperServiceStatus status_ = HelperServiceStatus::notRegistered;
    std::optional<std::string> problem_;
};

}  // namespace pelmox
