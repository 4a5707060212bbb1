#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Concurrency/Signal.h"

namespace pelmox {

class NotificationCenter;
class UserDefaults;

// The MCP set-up wizard's step machine: welcome, switching the server on, connecting an
// assistant, done. It holds the wizard's copy of the server switch, read from the user default
// "Pelmox.mcpServerEnabled" when made and at every reset() (it does not follow later changes);
// flipping it writes that default and posts the notification of the same name, which the
// application's server switch follows, exactly as the settings pane does. Main thread only.
class MCPSetupWizardState {
public:
    enum class Step { welcome = 0, enableServer = 1, connect = 2, done = 3 };
    static constexpr std::array<Step, 4> allSteps{Step::welcome, Step::enableServer, Step::connect, Step::done};
    // The steps the progress strip shows as dots; the done step counts as the last of them.
    static constexpr std::array<Step, 3> visibleSteps{Step::welcome, Step::enableServer, Step::connect};

    static std::string_view shortTitle(Step step);
    // No step for any other raw value.
    static std::optional<Step> step(int rawValue);

    MCPSetupWizardState(UserDefaults& defaults, NotificationCenter& notifications);
    MCPSetupWizardState(const MCPSetupWizardState&) = delete;
    MCPSetupWizardState& operator=(const MCPSetupWizardState&) = delete;

    // The step or the switch changed.
    Signal<> changed;
    // Called by advance() on the done step and by finish(); the window controller closes its window.
    std::function<void()> onFinished;

    Step step() const { return step_; }
    bool serverEnabled() const { return serverEnabled_; }

    // The switch re-read from the user default, then back to the welcome step.
    void reset();
    // The next step; on the done step onFinished instead.
    void advance();
    // The previous step; nothing on the welcome step.
    void goBack();
    void finish();
    void setServerEnabled(bool on);

    // The step frame's buttons for the current step.
    struct Buttons {
        std::string primary;
        bool primaryDisabled = false;
        std::optional<std::string> secondary;  // always "Back" where present
    };
    Buttons buttons() const;

    // The progress strip: the current dot (the done step shows the last one) and "Step n of 3".
    int progressIndex() const;
    std::string progressCaption() const;

private:
    UserDefaults& defaults_;
    NotificationCenter& notifications_;
    Step step_ = Step::welcome;
    bool serverEnabled_ = false;
};

}  // namespace pelmox
