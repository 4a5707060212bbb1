/*
 * Handles case at two levels: byte-wise changes that touch only ASCII letters, and an equality
 * test that folds Unicode text through ICU. Ordering uses the first and equality the second, so
 * "É" and "é" are equal yet do not sort as ties.
 */
#include "Models/TextCase.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace pelmox {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), asciiLower);
    return out;
}

std::string asciiCapitalized(std::string_view text) {
    std::string out(text);
    if (!out.empty()) out[0] = asciiUpper(out[0]);
    return out;
}

bool caseInsensitiveLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compared as unsigned because char may be signed, which would sort UTF-8 bytes from 0x80
        // up before ASCII.
        return static_cast<unsigned char>(asciiLower(x)) < static_cast<unsigned char>(asciiLower(y));
    });
}

bool caseInsensitiveEqual(std::string_view a, std::string_view b) {
    const icu::UnicodeString left = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
    const icu::UnicodeString right = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
    return left.caseCompare(right, U_FOLD_CASE_DEFAULT) == 0;
}

}  // namespace pelmox
