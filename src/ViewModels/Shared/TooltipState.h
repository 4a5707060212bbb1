#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Concurrency/Published.h"
#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// The one open tip of the whole application: which tip it is, its text and where it hangs. At
// most one tip is open at a time, across all windows; every window's TooltipOverlay draws it.
// `text` and `anchor` keep their values when the tip closes; only `activeID` says whether a tip
// is open. Main thread only.
class TooltipState {
  public:
    // The application's instance, made on first use and never destroyed. Tests and the gallery
    // make their own.
    static TooltipState& shared();

    // The open tip's identifier (each trigger makes its own); none while no tip is open.
    Published<std::optional<std::string>> activeID;
    Published<std::string> text;
    // Where the tip attaches, in the coordinates of its window's root content (y downwards).
    Published<CanvasPoint> anchor;

    // Closes the tip when `id` is the open one; otherwise opens `id` with `text` at `anchor`,
    // replacing any other tip (identifier, then text, then anchor are published).
    void toggle(const std::string& id, const std::string& text, CanvasPoint anchor);
    // Closes the tip only when `id` is the open one.
    void dismiss(std::string_view id);
    void dismissAll();

    bool isOpen() const { return activeID.get().has_value(); }
    bool isOpen(std::string_view id) const;

    // What work finishing later holds to find the state still there.
    std::weak_ptr<TooltipState* const> liveness() const { return self_; }

  private:
    std::shared_ptr<TooltipState* const> self_ = std::make_shared<TooltipState* const>(this);
};

}  // namespace pelmox
