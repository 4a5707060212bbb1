#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace pelmox {

// The battery's state-of-charge residency block: 28 hour counters, seven per band, four bands
// from low to high charge.
struct SoCResidencyMatrix {
    static constexpr std::size_t byteCount = 112;
    static constexpr std::size_t counterCount = 28;

    std::array<std::int64_t, counterCount> hours{};

    // Exactly 112 bytes read as 28 little-endian unsigned 32-bit words; no value otherwise.
    static std::optional<SoCResidencyMatrix> fromData(std::span<const std::uint8_t> data);

    // Sums of counters 0-6, 7-13, 14-20 and 21-27.
    std::array<std::int64_t, 4> bandHours() const;
    std::int64_t totalHours() const;
    // The highest band.
    std::int64_t highSoCHours() const { return bandHours()[3]; }
    // False for t < 1; otherwise |totalHours - t| / t <= 0.02.
    bool agreesWith(std::int64_t totalOperatingHours) const;

    bool operator==(const SoCResidencyMatrix&) const = default;
};

}  // namespace pelmox
