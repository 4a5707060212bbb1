/*
 * Translates a reason value by testing it against a table of masks and joining the texts that
 * match, in table order. Both public methods share the matcher; they differ in their table, in how
 * they treat repeated texts and in what they say when no mask matches.
 */
#include "Models/Power/ChargingReasonMapper.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "Models/TextCase.h"

namespace pelmox {
namespace {

using BitText = std::pair<std::uint64_t, std::string_view>;

// Two masks carry the same text, which is why notChargingReason() has to remove repeats.
constexpr std::array<BitText, 3> notChargingBits{{
    {0x1, "Battery at charge limit"},
    {0x8, "Optimized Battery Charging"},
    {0x80000000000000, "Battery at charge limit"},
}};

constexpr std::array<BitText, 4> slowChargingBits{{
    {0x1, "Thermal constraint"},
    {0x2, "Low-power adapter"},
    {0x4, "Non-Apple adapter"},
    {0x10, "Battery temperature out of range"},
}};

template <std::size_t N>
std::vector<std::string_view> matchedTexts(const std::array<BitText, N>& table, std::int64_t value) {
    // The unsigned cast keeps the bit pattern, so a negative value can be tested like any other.
    const auto bits = static_cast<std::uint64_t>(value);
    std::vector<std::string_view> texts;
    for (const auto& [mask, text] : table) {
        if ((bits & mask) != 0) texts.push_back(text);
    }
    return texts;
}

}  // namespace

std::optional<std::string> ChargingReasonMapper::notChargingReason(std::int64_t value) {
    if (value == 0) return std::nullopt;
    const auto texts = matchedTexts(notChargingBits, value);
    if (texts.empty()) return std::string("Charging paused");
    std::vector<std::string_view> unique;
    for (const auto& text : texts) {
        // Keeps the first occurrence and so the table order: 0x80000000000001 matches two entries
        // but yields one text.
        if (std::find(unique.begin(), unique.end(), text) == unique.end()) unique.push_back(text);
    }
    return joined(unique, "; ");
}

std::optional<std::string> ChargingReasonMapper::slowChargingReason(std::int64_t value) {
    if (value == 0) return std::nullopt;
    const auto texts = matchedTexts(slowChargingBits, value);
    // The code is printed in decimal, so 0x20 reads as 32. With 0x21 the known bit wins and the
    // unknown one goes unmentioned.
    if (texts.empty()) return "Slow charging (code: " + std::to_string(value) + ")";
    return joined(texts, "; ");
}

}  // namespace pelmox
