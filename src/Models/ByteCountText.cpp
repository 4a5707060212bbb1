/*
 * Formats byte counts by picking the unit from the exact count, then dividing and rounding for
 * display.
 */
#include "Models/ByteCountText.h"

#include "Platform/Values/NumberText.h"

namespace pelmox {
namespace {

constexpr std::int64_t kibibyte = 1024;
constexpr std::int64_t mebibyte = 1024 * 1024;

}  // namespace

std::string storageByteText(std::int64_t bytes) {
    if (bytes < kibibyte) return std::to_string(bytes) + " B";
    if (bytes < mebibyte) return formatFixed(static_cast<double>(bytes) / kibibyte, 0) + " KB";
    return formatFixed(static_cast<double>(bytes) / mebibyte, 1) + " MB";
}

std::string reportByteText(std::int64_t bytes) {
    if (bytes < kibibyte) return std::to_string(bytes) + " B";
    // Divided in two steps: 1572864 bytes give 1536 here, which is not below 1024, so the last
    // line shows 1536 / 1024 = 1.5 MB.
    const double kib = static_cast<double>(bytes) / kibibyte;
    if (kib < kibibyte) return formatFixed(kib, 1) + " KB";
    return formatFixed(kib / kibibyte, 1) + " MB";
}

}  // namespace pelmox
