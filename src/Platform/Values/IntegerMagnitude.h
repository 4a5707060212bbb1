#pragma once

#include <concepts>
#include <type_traits>

namespace pelmox {

// |value| as the unsigned type of the same width: exact for every value, the most negative
// included (whose magnitude the signed type cannot hold).
template <std::signed_integral I>
constexpr std::make_unsigned_t<I> unsignedMagnitude(I value) {
    using U = std::make_unsigned_t<I>;
    return value < 0 ? static_cast<U>(U(0) - static_cast<U>(value)) : static_cast<U>(value);
}

}  // namespace pelmox
