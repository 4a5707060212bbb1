#pragma once

#include <string>

namespace pelmox {

// One colour in the sRGB space; every component from 0 to 1.
struct RGBAColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // Hue, saturation and brightness, each 0 to 1 (a hue of 1 is red again).
    static RGBAColor fromHSB(double hue, double saturation, double brightness, double alpha = 1);
    // A grey of the given lightness.
    static RGBAColor fromWhite(double white, double alpha = 1);
    // A colour given in the Display P3 space (encoded components, 0 to 1), converted to sRGB;
    // components outside the sRGB gamut are clipped to 0 and 1.
    static RGBAColor fromDisplayP3(double red, double green, double blue, double alpha = 1);

    bool operator==(const RGBAColor&) const = default;
};

// The appearance a view is drawn in.
enum class Appearance { light, dark };

inline bool isDark(Appearance appearance) {
    return appearance == Appearance::dark;
}

// A named colour with a light and a dark variant, resolved each time it is drawn, so one value
// serves both appearances. A fixed colour has the same variant twice. Values compare by name and
// variants; copies are cheap.
class Color {
  public:
    Color(std::string name, RGBAColor light, RGBAColor dark);
    static Color fixed(std::string name, RGBAColor rgba);

    const std::string& name() const { return name_; }
    const RGBAColor& light() const { return light_; }
    const RGBAColor& dark() const { return dark_; }
    const RGBAColor& resolved(Appearance appearance) const {
        return isDark(appearance) ? dark_ : light_;
    }

    bool operator==(const Color&) const = default;

  private:
    std::string name_;
    RGBAColor light_;
    RGBAColor dark_;
};

// `color` with the alpha of both variants multiplied by `opacity` (clamped to 0...1), named
// "<name>@<opacity>" so that anything keyed by colour names keeps it apart from `color`.
Color withOpacity(const Color& color, double opacity);

// The system's own semantic colours that the views use besides the theme.
namespace SystemColors {

// The primary foreground, black in light and white in dark; views dim it with an opacity.
const Color& primary();
// Primary text of labels and menu-bar items.
const Color& label();
// Secondary text of labels and menu-bar items.
const Color& secondaryLabel();
// Secondary foreground of the declarative views (de-emphasised shapes and symbols).
const Color& secondary();
// The accent of selected controls (the system's default blue).
const Color& accent();

}  // namespace SystemColors
}  // namespace pelmox
