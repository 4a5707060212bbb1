#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Shared/TooltipState.h"

namespace pelmox {

// One view's fixed explanatory tip, apart from the widget: it opens on a click (or the
// accessibility action), or when the pointer has rested on the view for 0.7 s while no tip is
// open. A tip opened by hovering closes when the pointer leaves or the view goes, unless a
// click pinned it first; a tip opened by a click stays until something closes it.
//
// Main thread only, including the delayed call, which the scheduler must make there.
class InfoTipTrigger {
  public:
    static constexpr auto hoverDelay = std::chrono::milliseconds(700);

    // Calls the action once after the delay, on the main thread.
    using Scheduler = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
    // The top centre of the view in its window's tip coordinates, read when the tip opens.
    using AnchorSource = std::function<CanvasPoint()>;

    InfoTipTrigger(std::string text, AnchorSource anchor, Scheduler schedule,
                   TooltipState& state = TooltipState::shared());
    InfoTipTrigger(const InfoTipTrigger&) = delete;
    InfoTipTrigger& operator=(const InfoTipTrigger&) = delete;

    const std::string& tipID() const { return tipID_; }
    const std::string& text() const { return text_; }
    // True while the tip this trigger opened by hovering may close when the hover ends.
    bool hoverShown() const { return hoverShown_; }
    bool isOpen() const { return state_.isOpen(tipID_); }

    // A click on the view, or its "Show tip" action.
    void toggleTip();
    void hoverChanged(bool hovering);
    // The view was hidden or removed.
    void disappeared();

  private:
    void hoverElapsed();
    void cancelHover() { ++hoverGeneration_; }

    std::string text_;
    std::string tipID_;
    AnchorSource anchor_;
    Scheduler schedule_;
    TooltipState& state_;
    bool hoverShown_ = false;
    // A pending hover delay runs only while the generation it was started in is current.
    std::uint64_t hoverGeneration_ = 0;
    // Lets a delay that outlives the trigger find it gone.
    std::shared_ptr<InfoTipTrigger*> self_ = std::make_shared<InfoTipTrigger*>(this);
};

}  // namespace pelmox
