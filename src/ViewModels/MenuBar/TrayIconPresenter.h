#pragma once

#include <string>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Drawing/CanvasPath.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// The small sign under the number of the square tray icon: what the battery does.
enum class TrayMark { bolt, down, pause, check, dash };

// What the square tray icon shows for one display state: the battery's watts as digits (no
// sign, "--" when unknown or without a battery), the phase's mark and the phase colour. Equal
// contents draw equal pictures, so the status item redraws only when this changes.
struct TrayIconContent {
    std::string number;
    TrayMark mark = TrayMark::dash;
    Color color;
    bool operator==(const TrayIconContent&) const = default;
};

// Where the parts of the square icon go on a side of `side` points. The number stands on the
// top rows, its digits `digitHeight` points tall (11 at 22 points) and squeezed sideways when
// they would not fit; under it the mark and a bar in the phase colour. Every part is drawn with
// a dark outline (`haloWidth` outside its edge) over a transparent background, so the icon reads
// on light and dark panels alike.
struct TrayIconLayout {
    double side = 22;
    double digitHeight = 11;
    double numberBaseline = 12;
    double numberWidth = 20;  // at most; the digits are centred
    CanvasRect markBox;
    CanvasRect bar;
    double haloWidth = 1;
};

// The square design of the tray icon. Tray icons on Linux are square, and the menu bar's wide
// item shrunk into one cannot be read; this one can at 22 pixels. A plain value; no Qt.
class TrayIconPresenter {
  public:
    static constexpr double standardSide = 22;
    // The phase colours are drawn in their vivid (dark-appearance) variant: the outline gives
    // them their edge on a light panel.
    static constexpr Appearance colorAppearance = Appearance::dark;

    static TrayIconContent content(const DisplayState& state);
    static TrayMark mark(PowerPhase phase);
    // Whole watts without a sign; "--" for a value that is not finite or for a Mac without a
    // battery; at most 999.
    static std::string number(const DisplayState& state);

    static TrayIconLayout layout(double side);
    // The mark's outline, filled with the phase colour, inside `box`.
    static CanvasPath markPath(TrayMark mark, CanvasRect box);
};

}  // namespace pelmox
