/*
 * Builds each colour on its first call from a pair of values, then returns a reference to that
 * same object, which callers may keep.
 */
#include "Views/Shared/SetupSteps/StepColors.h"

namespace pelmox::StepColors {

const Color& separator() {
    static const Color color("stepSeparator", RGBAColor::fromWhite(0, 0.1), RGBAColor::fromWhite(1, 0.15));
    return color;
}

const Color& tertiary() {
    static const Color color("stepTertiary", RGBAColor::fromWhite(0, 0.26), RGBAColor::fromWhite(1, 0.25));
    return color;
}

const Color& controlBackground() {
    static const Color color("stepControlBackground", RGBAColor::fromWhite(1), RGBAColor::fromWhite(0.12));
    return color;
}

}  // namespace pelmox::StepColors
