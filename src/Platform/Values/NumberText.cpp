/*
 * Writes doubles with std::to_chars and reads numbers with std::from_chars, neither of which
 * depends on the locale. The formatters share one spelling for NaN and the infinities and work in
 * fixed stack buffers. Parsing must use up the whole text, so "5x" gives no value.
 */
#include "Platform/Values/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace pelmox {
namespace {

std::optional<std::string> nonFiniteText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return std::nullopt;
}

}  // namespace

std::string formatFixed(double value, int decimals) {
    if (auto text = nonFiniteText(value)) return *text;
    // The largest double has 309 digits before the point, so with sign and point there is room for
    // 89 decimals; a result that does not fit takes the shortest form.
    std::array<char, 400> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed, decimals < 0 ? 0 : decimals);
    if (ec != std::errc()) return formatShortest(value);
    return std::string(buffer.data(), end);
}

std::string formatShortest(double value) {
    if (auto text = nonFiniteText(value)) return *text;
    std::array<char, 64> buffer{};
    // Without a format or precision, to_chars writes the fewest digits that read back as the same
    // double.
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc()) return "nan";
    return std::string(buffer.data(), end);
}

std::string formatDescription(double value) {
    if (auto text = nonFiniteText(value)) return *text;
    std::array<char, 64> buffer{};
    const double magnitude = std::fabs(value);
    // The upper bound is 2^53, up to which a double holds every whole number exactly.
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    const auto format = plain ? std::chars_format::fixed : std::chars_format::scientific;
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    if (ec != std::errc()) return "nan";
    std::string text(buffer.data(), end);
    // Marks whole numbers as floating point: 3 becomes "3.0", while 1e16 is written "1e+16" and
    // gets no suffix.
    if (plain && text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // One sign only: from_chars takes "-" but not "+", so "+-5" must not slip through as -5.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    double value = 0;
    // Also accepts "inf" and "nan", so the result may be non-finite.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInt64(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number beyond the 64-bit range sets ec and gives no value, rather than a clamped one.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace pelmox
