#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox {

// One character cell of a flipping number; the token gives the cell its identity, so a cell
// with a new token rolls out and a new one rolls in.
struct FlipSlot {
    std::string character;  // one user-perceived character, UTF-8
    std::uint64_t token = 0;
    bool operator==(const FlipSlot&) const = default;
};

// The user-perceived characters of UTF-8 `text`: a code point with the combining marks,
// variation selectors and joined code points that follow it.
std::vector<std::string> userCharacters(std::string_view text);

using FlipTokenSource = std::function<std::uint64_t()>;

// The cells of `text` when nothing is shown yet: every one new.
std::vector<FlipSlot> seededFlipSlots(std::string_view text, const FlipTokenSource& nextToken);

// The cells for a new `text`, compared from the leading end: a position keeps its cell when it
// shows the same character, every other position gets a new one, positions past the end go.
std::vector<FlipSlot> updatedFlipSlots(const std::vector<FlipSlot>& present, std::string_view text,
                                       const FlipTokenSource& nextToken);

// Seconds before the cell at `position` starts to flip.
inline double flipDelay(std::size_t position, double stagger = 0.028) {
    return stagger * static_cast<double>(position);
}

}  // namespace pelmox
