#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Models/Power/PowerPhase.h"
#include "ViewModels/Hero/HeroFrame.h"

namespace pelmox {

// The "SYSTEM" instrument inside the Mac: the caption over the system's draw in orange on a
// machined casing with a vignette, an orange accent line and a bevel; above 30 W a breathing
// orange glow is recorded. `fs` is the internals' font scale.
void drawSystemPill(HeroFrame& frame, CanvasRect rect, double sysW, double fs);

// The wattage the pill shows: "−12W" (U+2212) for a positive draw, the formatter's own text
// for zero or less; a draw that is not finite shows as "—".
std::string systemPillValueText(double sysW);

// A small label pill centred on `at` (the adapter cable's "+96W"): 9-point semibold text in
// `color` (powerPillColor of the phase when absent) on a pill 10 wider and 4 taller. Returns the
// pill's rectangle.
// The size of that pill for `text`.
CanvasSize powerPillSize(HeroFrame& frame, std::string_view text);
CanvasRect drawPowerPill(HeroFrame& frame, std::string_view text, CanvasPoint at, const std::optional<Color>& color);

// The text of the charger's pill: "+62W" from the measured input, else from the rating, else
// "+0W".
std::string chargerWattText(std::optional<double> actual, std::optional<std::int64_t> rated);

}  // namespace pelmox
