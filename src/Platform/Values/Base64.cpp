/*
 * Converts bytes to Base64 text and back: three bytes are cut into four 6-bit letters, and letters
 * are gathered until eight bits make a byte. Encoding knows both alphabets, decoding only the
 * standard one.
 */
#include "Platform/Values/Base64.h"

namespace pelmox {
namespace {

constexpr std::string_view standardLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view urlLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int standardValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64Encoded(std::span<const std::uint8_t> bytes, Base64Alphabet alphabet) {
    const std::string_view letters = alphabet == Base64Alphabet::url ? urlLetters : standardLetters;
    const bool pad = alphabet == Base64Alphabet::standard;
    std::string out;
    // Rounded up to whole groups of four: 4 bytes give (4 + 2) / 3 * 4 = 8 letters. Unpadded text
    // may be shorter.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t left = bytes.size() - at;
        // Bytes beyond the end count as zero bits. The single byte 0x4D gives 0x4D0000, whose top
        // two groups are 19 and 16: "TQ", then "==" if padded.
        const std::uint32_t chunk = (std::uint32_t(bytes[at]) << 16) | (left > 1 ? std::uint32_t(bytes[at + 1]) << 8 : 0) |
                                    (left > 2 ? std::uint32_t(bytes[at + 2]) : 0);
        out += letters[(chunk >> 18) & 63];
        out += letters[(chunk >> 12) & 63];
        if (left > 1) {
            out += letters[(chunk >> 6) & 63];
        } else if (pad) {
            out += '=';
        }
        if (left > 2) {
            out += letters[chunk & 63];
        } else if (pad) {
            out += '=';
        }
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    bool padding = false;
    for (char c : text) {
        if (isSpace(c)) continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        const int value = standardValue(c);
        // Refuses foreign characters and also a letter that follows a "=".
        if (value < 0 || padding) return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        // At most 6 bits were waiting, so a letter completes at most one byte. The 12 bits of "TQ"
        // give 0x4D, and the last 4 are dropped.
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    return bytes;
}

}  // namespace pelmox
