#pragma once

#include <optional>

namespace pelmox {

// The main screen as a window sizing itself sees it.
class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;
    // The height of the main screen's visible frame (without the menu bar and docks), in
    // points; none without a screen.
    virtual std::optional<double> visibleHeight() const = 0;
};

// A screen of a fixed height, or none: for tests and pictures.
class FixedScreenInfo final : public ScreenInfo {
public:
    explicit FixedScreenInfo(std::optional<double> visibleHeight) : height_(visibleHeight) {}
    std::optional<double> visibleHeight() const override { return height_; }

private:
    std::optional<double> height_;
};

}  // namespace pelmox
