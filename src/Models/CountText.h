#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelmox {

// A count with its noun as a person reads it: "1 card", "0 cards", "7 cards". The noun takes
// the regular English plural (an "s") for every count but one.
std::string countedNoun(std::int64_t count, std::string_view noun);

}  // namespace pelmox
