/*
 * Computes window rectangles from plain numbers and keeps one of them in the user defaults as an
 * object of four numbers. The geometry functions use their arguments alone; load and save are what
 * touch stored state. load checks each field but not whether the frame still meets a screen, which
 * is the question isOnScreen answers and repaired deals with.
 */
#include "ViewModels/Dashboard/DashboardWindowFrame.h"

#include <algorithm>
#include <cmath>

#include "Platform/Files/UserDefaults.h"

namespace pelmox::DashboardWindowFrame {
namespace {

// The comparisons are strict, so rectangles that merely share an edge do not overlap: a frame
// starting at x 1440 misses a screen spanning 0 to 1440.
bool overlaps(const CanvasRect& a, const CanvasRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Far beyond any desktop; a stored value past it is not a frame a window could take.
constexpr double maximumCoordinate = 1e6;

// A frame field: a number within reach of a desktop, or none.
std::optional<double> number(const nlohmann::json& frame, const char* key) {
    const auto found = frame.find(key);
    // The type is checked before get<double>, which throws on a string or a null.
    if (found == frame.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    if (!std::isfinite(value) || std::abs(value) > maximumCoordinate) return std::nullopt;
    return value;
}

}  // namespace

CanvasSize initialSize(const CanvasRect& visible) {
    return {std::min(initialWidthFraction * visible.width, maximumInitialWidth), visible.height};
}

bool isOnScreen(const CanvasRect& frame, std::span<const CanvasRect> screens) {
    return std::any_of(screens.begin(), screens.end(),
                       [&frame](const CanvasRect& screen) { return overlaps(frame, screen); });
}

CanvasRect repaired(const CanvasRect& current, const CanvasRect& visible) {
    const double width = std::min(visible.width, current.width);
    return {visible.x + (visible.width - width) / 2, visible.y, width, visible.height};
}

CanvasRect fittedWithDecoration(const CanvasRect& content, double top, double bottom, const CanvasRect& visible) {
    // Negative extents count as 0. Content at y 0, 900 high, on a visible frame of 0 to 900 with
    // top 30 and bottom 0 becomes y 30, 870 high.
    const double contentTop = std::max(content.y, visible.y + std::max(top, 0.0));
    const double contentBottom = std::min(content.y + content.height, visible.y + visible.height - std::max(bottom, 0.0));
    // Without this, a decoration that leaves no room would yield a zero or negative height.
    if (contentBottom <= contentTop) return content;
    return {content.x, contentTop, content.width, contentBottom - contentTop};
}

CanvasRect centred(CanvasSize size, const CanvasRect& visible) {
    return {visible.x + (visible.width - size.width) / 2, visible.y + (visible.height - size.height) / 2,
            size.width, size.height};
}

std::optional<CanvasRect> load(const UserDefaults& defaults) {
    const auto stored = defaults.value(defaultsKey);
    if (!stored || !stored->is_object()) return std::nullopt;
    const auto x = number(*stored, "x");
    const auto y = number(*stored, "y");
    const auto width = number(*stored, "width");
    const auto height = number(*stored, "height");
    // One bad field rejects the whole frame. Negative x and y pass, since a screen can lie left of
    // or above the origin.
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    return CanvasRect{*x, *y, *width, *height};
}

void save(UserDefaults& defaults, const CanvasRect& frame) {
    defaults.set(defaultsKey, {{"x", frame.x}, {"y", frame.y}, {"width", frame.width}, {"height", frame.height}});
}

}  // namespace pelmox::DashboardWindowFrame
