#pragma once

#include <string_view>

#include "Platform/Values/Color.h"

namespace pelmox {

// The speed tier of a charger from the watts it delivers, as a label and a colour.
struct ChargerTier {
    std::string_view label;  // a literal that lives for the process: "Fast"
    Color color;

    // Each tier starts at its lower bound: 0.5 W is "Trickle", 140 W and more "Max". A
    // negative or NaN wattage is "Not charging".
    static ChargerTier classify(double watts);
};

}  // namespace pelmox
