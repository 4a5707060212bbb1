/*
 * Makes 128-bit identifiers from random bytes and converts them to and from their 36-character
 * text. Parsing and printing walk the 16 bytes in order and share one rule for where hyphens go,
 * so printed text parses back to the same bytes.
 */
#include "Models/UUID.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace pelmox {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Hyphens sit before these byte indices in the text form.
bool hyphenBefore(std::size_t byteIndex) {
    return byteIndex == 4 || byteIndex == 6 || byteIndex == 8 || byteIndex == 10;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// getrandom may return fewer bytes than asked, so the loop requests the rest from where it
// stopped, and simply retries after a signal.
void fillRandom(std::array<std::uint8_t, 16>& bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // getrandom is missing only on kernels older than 3.17; random_device still reads the
        // kernel's pool there.
        std::random_device device;
        // Starts again from the first byte, replacing any already filled; each draw keeps only its
        // low 8 bits.
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device());
        return;
    }
}

}  // namespace

UUID UUID::random() {
    std::array<std::uint8_t, 16> bytes{};
    fillRandom(bytes);
    // The mask keeps the low four bits and the OR sets the high ones: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return UUID(bytes);
}

std::optional<UUID> UUID::fromString(std::string_view text) {
    // This length bounds the reads below: 32 digits and 4 hyphens use exactly 36 characters, so
    // text[pos + 1] stays inside.
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (hyphenBefore(i) && text[pos++] != '-') return std::nullopt;
        const int high = hexValue(text[pos]);
        const int low = hexValue(text[pos + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
        pos += 2;
    }
    return UUID(bytes);
}

std::string UUID::uuidString() const {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (hyphenBefore(i)) text.push_back('-');
        text.push_back(kHexDigits[bytes_[i] >> 4]);
        text.push_back(kHexDigits[bytes_[i] & 0x0F]);
    }
    return text;
}

}  // namespace pelmox
