#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

class UserDefaults;

// Where the dashboard window goes: its first size, the repair of a frame that lies on no screen,
// and the frame kept in the user defaults between runs. Rectangles are in points, y growing
// downward; a screen's visible frame leaves out its panels.
namespace DashboardWindowFrame {

inline constexpr double minimumWidth = 1280;
inline constexpr double minimumHeight = 600;
inline constexpr double maximumInitialWidth = 1500;
inline constexpr double initialWidthFraction = 0.8;
// The visible frame assumed when there is no screen at all.
inline constexpr CanvasRect fallbackVisibleFrame{0, 0, 1440, 900};
// The user-defaults key of the kept frame.
inline constexpr std::string_view defaultsKey = "PelmoxDesktopWindow";

// The first window's size on a screen of `visible` frame: 80 % of its width but at most 1500
// points, and its whole height. A 2000 × 1200 screen gives 1500 × 1200, a 1600 × 1000 one
// 1280 × 1000.
CanvasSize initialSize(const CanvasRect& visible);

// Whether `frame` overlaps the visible frame of any of `screens` (none: false).
bool isOnScreen(const CanvasRect& frame, std::span<const CanvasRect> screens);

// A frame the restore could not place: the screen's full visible height, as wide as the window
// is now but never wider than the screen, centred across it.
CanvasRect repaired(const CanvasRect& current, const CanvasRect& visible);

// A window placed across `visible`'s full height once the window manager framed it: `top` and
// `bottom` are the decoration's extents above and below the content. The content is moved down
// and shortened so that the decorated window fits the visible frame; one that fits stays.
CanvasRect fittedWithDecoration(const CanvasRect& content, double top, double bottom, const CanvasRect& visible);

// `size` centred on `visible`.
CanvasRect centred(CanvasSize size, const CanvasRect& visible);

// The kept frame; none when it is missing or not four numbers within a million points with a
// positive size.
std::optional<CanvasRect> load(const UserDefaults& defaults);
void save(UserDefaults& defaults, const CanvasRect& frame);

}  // namespace DashboardWindowFrame
}  // namespace pelmox
