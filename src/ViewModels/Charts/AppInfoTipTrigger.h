#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Shared/TooltipState.h"

namespace pelmox {

// The tip of a process row in the energy charts: on a click it opens at once with
// "Resolving…", looks the application behind the process up off the main thread and shows the
// description when it arrives, if this tip is still the open one. Every opening looks up again
// (the resolver keeps its own cache); a late description for a closed or replaced tip is
// dropped. Main thread only, apart from `describe`.
class AppInfoTipTrigger {
  public:
    static constexpr std::string_view placeholder = "Resolving\u2026";

    // The description of a process name; may block, called on the background runner.
    using Describe = std::function<std::string(std::string_view processName)>;
    // Runs work on another thread (`background`) or hands it to the main thread (`main`).
    using Runner = std::function<void(std::function<void()>)>;
    // The top-left corner of the row in its window's tip coordinates, read when the tip opens.
    using AnchorSource = std::function<CanvasPoint()>;

    struct Environment {
        Describe describe;
        Runner background;
        Runner main;
    };

    // False for the empty name and the charts' "Other" row, which have no application.
    static bool describes(std::string_view processName);

    AppInfoTipTrigger(std::string processName, AnchorSource anchor, Environment environment,
                      TooltipState& state = TooltipState::shared());
    AppInfoTipTrigger(const AppInfoTipTrigger&) = delete;
    AppInfoTipTrigger& operator=(const AppInfoTipTrigger&) = delete;

    const std::string& processName() const { return processName_; }
    const std::string& tipID() const { return tipID_; }
    bool isOpen() const { return state_.isOpen(tipID_); }

    // A click on the row, or its "Show app details" action.
    void toggleTip();

  private:
    void resolve();

    std::string processName_;
    std::string tipID_;
    AnchorSource anchor_;
    Environment environment_;
    TooltipState& state_;
};

}  // namespace pelmox
