/*
 * Unpacks the raw residency block into signed 64-bit counters, then sums them by band or in full
 * and compares the full sum with a separately reported operating time.
 */
#include "Models/Power/SoCResidencyMatrix.h"

#include <cmath>
#include <numeric>

namespace pelmox {

std::optional<SoCResidencyMatrix> SoCResidencyMatrix::fromData(std::span<const std::uint8_t> data) {
    if (data.size() != byteCount) return std::nullopt;
    SoCResidencyMatrix matrix;
    for (std::size_t i = 0; i < counterCount; ++i) {
        const auto* word = data.data() + i * 4;
        // Each byte is widened to unsigned before shifting, so a high top byte cannot reach a sign
        // bit, and the result is the same on any host byte order: bytes 10 27 00 00 give 0x2710,
        // or 10000.
        matrix.hours[i] = std::uint32_t{word[0]} | (std::uint32_t{word[1]} << 8) | (std::uint32_t{word[2]} << 16) |
                          (std::uint32_t{word[3]} << 24);
    }
    return matrix;
}

std::array<std::int64_t, 4> SoCResidencyMatrix::bandHours() const {
    std::array<std::int64_t, 4> bands{};
    for (std::size_t band = 0; band < bands.size(); ++band) {
        const auto first = hours.begin() + static_cast<std::ptrdiff_t>(band * 7);
        // The 64-bit start value sets the type the sum is kept in; a plain 0 would add up in int.
        bands[band] = std::accumulate(first, first + 7, std::int64_t{0});
    }
    return bands;
}

std::int64_t SoCResidencyMatrix::totalHours() const {
    return std::accumulate(hours.begin(), hours.end(), std::int64_t{0});
}

bool SoCResidencyMatrix::agreesWith(std::int64_t totalOperatingHours) const {
    if (totalOperatingHours < 1) return false;
    const double t = static_cast<double>(totalOperatingHours);
    // For 1000 operating hours, totals from 980 to 1020 agree.
    return std::abs(static_cast<double>(totalHours()) - t) / t <= 0.02;
}

}  // namespace pelmox
