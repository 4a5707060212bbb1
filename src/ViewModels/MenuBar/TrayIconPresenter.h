#pragma once

#include <optional>
#include <string>

#include "Models/Settings/SettingsEnums.h"
#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Drawing/CanvasPath.h"
#include "ViewModels/MenuBar/BatteryIconPresenter.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// The small sign under the number of the square tray icon: what the battery does.
enum class TrayMark { bolt, down, pause, check, dash };

// The kinds of picture the square icon draws.
enum class TrayPicture {
    numberWithMark,  // the number on the top rows, the phase's mark and a bar under it
    number,          // the number alone, taller, in the middle of the square
    gauge,           // a half-round gauge with its needle
};

// What the square tray icon shows for one display state and menu-bar mode: by default the
// battery's watts as digits (no sign, "--" when unknown or without a battery), the phase's mark
// and the phase colour. With `level` the bar is a level: a faint track filled to that share
// (0 to 1) in `color`. A gauge picture shows `gauge` instead of digits. Equal contents draw equal
// pictures, so the status item redraws only when this changes.
struct TrayIconContent {
    std::string number;
    TrayMark mark = TrayMark::dash;
    Color color;
    TrayPicture picture = TrayPicture::numberWithMark;
    std::optional<double> level = std::nullopt;
    BatteryIconPresenter::Gauge gauge = {};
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
    // The number alone: taller digits, centred in the square.
    double aloneDigitHeight = 14;
    double aloneBaseline = 18;
    // The gauge: a half circle over its centre, and the needle from the centre.
    CanvasPoint gaugeCenter;
    double gaugeRadius = 8;
    double gaugeLineWidth = 3;
    double needleLength = 6.5;
    double needleWidth = 2;
};

// The square design of the tray icon. Tray icons on Linux are square, and the menu bar's wide
// item shrunk into one cannot be read; this one can at 22 pixels. A plain value; no Qt.
class TrayIconPresenter {
  public:
    static constexpr double standardSide = 22;
    // The phase colours are drawn in their vivid (dark-appearance) variant: the outline gives
    // them their edge on a light panel.
    static constexpr Appearance colorAppearance = Appearance::dark;

    // The picture of `mode`, the settings' mode as developer mode lets it show
    // (PelmoxSettings::effectiveMenuBarMode), as the wide icon has it: wattage and minimal show
    // the watts (minimal the number alone); percentage the charge over a level bar in the
    // battery's colour; automatic the charge while the battery holds or is full and the watts
    // otherwise; the two gauges the battery's charge or the power coming in.
    static TrayIconContent content(const DisplayState& state, MenuBarMode mode = MenuBarMode::wattage);
    static TrayMark mark(PowerPhase phase);
    // Whole watts without a sign; "--" for a value that is not finite or for a Mac without a
    // battery; at most 999.
    static std::string number(const DisplayState& state);
    // The whole charge in percent, 0 to 100; "--" when it is not finite or without a battery.
    static std::string percentNumber(const DisplayState& state);

    static TrayIconLayout layout(double side);
    // The mark's outline, filled with the phase colour, inside `box`.
    static CanvasPath markPath(TrayMark mark, CanvasRect box);
};

}  // namespace pelmox
