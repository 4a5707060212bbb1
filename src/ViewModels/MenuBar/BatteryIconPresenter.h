#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Models/Settings/SettingsEnums.h"
#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// What the menu-bar icon draws, in a form that tells whether a redraw is needed: the mode, the
// text that identifies the picture and the text colour when colour coding is on.
struct IconRenderSignature {
    MenuBarMode mode = MenuBarMode::wattage;
    std::string drawn;
    std::optional<Color> color;
    bool operator==(const IconRenderSignature&) const = default;
};

// Everything the menu-bar icon shows, derived from one display state and the two icon settings:
// the text of each mode, the colours, the signature, the intrinsic width and the drawing itself
// (through a Canvas, so the widget only supplies a painter and the product mark). A plain value
// made for one use; no Qt.
//
// Numbers that are not finite never reach an integer conversion: such a wattage, percentage or
// power value draws as unknown ("--" texts, a gauge with no arc and the needle at its left end).
class BatteryIconPresenter {
  public:
    static constexpr double height = 22;
    static constexpr double markGap = 3;
    static constexpr double sideMargin = 12;
    static constexpr double minimalSideMargin = 6;
    static constexpr double gaugeWidth = 26;
    static constexpr double gaugeRadius = 9;
    static constexpr double gaugeLineWidth = 3;
    static constexpr double gaugeCenterDrop = 3;
    static constexpr double needleLength = 7.5;
    static constexpr double needleWidth = 2;
    static constexpr std::string_view markImageName = "PelmoxMark";
    static constexpr std::string_view accessibilityLabel = "Pelmox battery status";
    static constexpr std::string_view accessibilityHelp =
        "Click to open Pelmox popover; right-click for menu";
    // The menu bar's own text size.
    static constexpr CanvasFont readoutFont{.pixelSize = 13};

    // A gauge's needle angle and, when a value arc is drawn, its colour.
    struct Gauge {
        double angleDeg = 180;
        std::optional<Color> arcColor;
        bool operator==(const Gauge&) const = default;
    };

    // `effectiveMode` is the settings' mode as developer mode lets it show
    // (PelmoxSettings::effectiveMenuBarMode); `colorEnabled` the settings' colour switch.
    BatteryIconPresenter(const DisplayState& state, MenuBarMode effectiveMode, bool colorEnabled);

    MenuBarMode mode() const { return mode_; }
    // The text the current mode shows (the wattage, the number alone, the percentage or the
    // automatic text by phase).
    std::string wattageText() const;
    // The display state's wattage without its trailing "W" (when it has at least 2 characters).
    std::string wattageNumberText() const;
    // The wattage colour while colour coding is on, else the label colour.
    Color textColor() const;
    IconRenderSignature signature() const;

    // The product mark's height for a font: its cap height x 1.1, rounded up.
    static double markHeight(const CanvasFontMetrics& metrics);
    // Width of the icon; `markSize` is the tinted mark's size, none without a mark.
    double intrinsicWidth(const TextMeasure& measure, std::optional<CanvasSize> markSize) const;
    // Draws the current mode into `bounds` (origin at the top-left corner).
    void draw(Canvas& canvas, CanvasSize bounds, std::optional<CanvasSize> markSize) const;

    // "80%, Charging at +12W".
    std::string accessibilityValue() const;

    static Gauge batteryGauge(double percent);
    static Gauge powerInGauge(const DisplaySeries& powerIn_W);

  private:
    std::string automaticText() const;
    void drawCenteredText(Canvas& canvas, CanvasSize bounds, const std::string& text) const;
    void drawWattageWithMark(Canvas& canvas, CanvasSize bounds,
                             std::optional<CanvasSize> markSize) const;
    void drawBordered(Canvas& canvas, CanvasSize bounds) const;
    void drawGauge(Canvas& canvas, CanvasSize bounds, const Gauge& gauge) const;

    const DisplayState& state_;
    MenuBarMode mode_;
    bool colorEnabled_;
};

}  // namespace pelmox
