#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// A 128-bit identifier. Written as the canonical 36-character text with upper-case hex digits
// ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"); read from that text in either case.
class UUID {
public:
    // The nil identifier (all zero bits).
    UUID() = default;
    explicit UUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    // A fresh version-4 identifier from the kernel's random source.
    static UUID random();

    // No value unless `text` is exactly 8-4-4-4-12 hex digits separated by hyphens.
    static std::optional<UUID> fromString(std::string_view text);

    std::string uuidString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    auto operator<=>(const UUID&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace pelmox
