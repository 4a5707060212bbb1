/*
 * Turns base text sizes into drawn sizes by way of a fixed table of factors.
 */
#include "ViewModels/Drawing/ScaledFont.h"

namespace pelmox {

double osMultiplier(DynamicTypeSize size) {
    switch (size) {
        case DynamicTypeSize::xSmall:
            return 0.88;
        case DynamicTypeSize::small:
            return 0.94;
        case DynamicTypeSize::medium:
            return 0.97;
        case DynamicTypeSize::large:
            return 1.0;
        case DynamicTypeSize::xLarge:
            return 1.08;
        case DynamicTypeSize::xxLarge:
            return 1.16;
        case DynamicTypeSize::xxxLarge:
            return 1.24;
        case DynamicTypeSize::accessibility1:
            return 1.36;
        case DynamicTypeSize::accessibility2:
            return 1.5;
        case DynamicTypeSize::accessibility3:
            return 1.68;
        case DynamicTypeSize::accessibility4:
            return 1.86;
        case DynamicTypeSize::accessibility5:
            return 2.1;
    }
    // Reached only by a value outside the enumerators, which then leaves the size unscaled.
    return 1.0;
}

double scaledPointSize(double size, DynamicTypeSize typeSize, double userMultiplier) {
    // A base of 20 at xLarge with a user multiplier of 1.25 gives 1.08 × 1.25 × 20 = 27.
    // Regrouping the product can change the last bits of the result.
    return (osMultiplier(typeSize) * userMultiplier) * size;
}

// Works on its own copy. Passing in an already scaled spec would scale it again.
FontSpec scaled(FontSpec spec, DynamicTypeSize typeSize, double userMultiplier) {
    spec.size = scaledPointSize(spec.size, typeSize, userMultiplier);
    return spec;
}

}  // namespace pelmox
