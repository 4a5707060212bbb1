/*
 * Turns a finite double into grouped decimal text. formatFixed does the rounding, so the sign and
 * commas are worked out on digits that are already final.
 */
#include "Models/DecimalFormatter.h"

#include <cmath>
#include <string_view>

#include "Platform/Values/NumberText.h"

namespace pelmox {
namespace {

// "1234567" → "1,234,567".
std::string grouped(std::string_view whole) {
    std::string text;
    text.reserve(whole.size() + whole.size() / 3);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: 1234567 gets one at i = 1 and i = 4.
        if (i > 0 && (whole.size() - i) % 3 == 0) text += ',';
        text += whole[i];
    }
    return text;
}

bool showsZero(std::string_view digits) {
    return digits.find_first_not_of("0.") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> DecimalFormatter::string(double value) const {
    if (!std::isfinite(value)) return std::nullopt;
    const std::string plain = formatFixed(value, fractionDigits_);
    std::string_view digits = plain;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    const std::size_t point = digits.find('.');
    // Decided on the rounded digits: "-0.00" loses its minus, "-0.01" keeps it.
    std::string text = negative && !showsZero(digits) ? "-" : "";
    text += grouped(digits.substr(0, point));
    if (point != std::string_view::npos) text += digits.substr(point);
    return text;
}

}  // namespace pelmox
