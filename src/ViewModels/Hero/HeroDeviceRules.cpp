/*
 * Derives two facts about a device: its port on the parent hub, from the bits of two location ids,
 * and whether its name marks it as a network adapter.
 */
#include "ViewModels/Hero/HeroDeviceRules.h"

#include <array>
#include <string_view>

#include "Models/TextCase.h"

namespace pelmox {

std::optional<int> portIndex(std::int64_t child, std::int64_t parent) {
    if (child == parent) return std::nullopt;
    const auto childBits = static_cast<std::uint64_t>(child);
    const auto difference = childBits ^ static_cast<std::uint64_t>(parent);
    for (int shift = 0; shift <= 28; shift += 4) {
        // For child 0x14230000 and parent 0x14200000 the lowest differing group is at shift 16,
        // giving port 3.
        if (((difference >> shift) & 15U) != 0) return static_cast<int>((childBits >> shift) & 15U);
    }
    return std::nullopt;
}

bool isNetworkDevice(const DeviceNode& node) {
    static constexpr std::array<std::string_view, 5> marks{"ethernet", "ax88", "network", "lan", "realtek"};
    const std::string name = asciiLowercased(node.name);
    for (const auto mark : marks) {
        if (contains(name, mark)) return true;
    }
    return false;
}

}  // namespace pelmox
