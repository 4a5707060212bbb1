#pragma once

#include <string>
#include <string_view>

namespace pelmox {

// Case changes of the ASCII letters only, whatever the process's locale (the C library's
// tolower/toupper follow it: in a Turkish locale "i" has no upper case "I"); every other byte,
// UTF-8 sequences included, is kept.
char asciiLower(char c);
char asciiUpper(char c);
// `text` with the ASCII letters A–Z lowered.
std::string asciiLowercased(std::string_view text);
// `text` with its first byte raised when it is an ASCII letter a–z.
std::string asciiCapitalized(std::string_view text);

// Whether `text` contains `part` (a plain byte substring test).
inline bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The texts in order with `separator` between them; empty for none.
template <typename Texts>
std::string joined(const Texts& texts, std::string_view separator) {
    std::string result;
    for (const auto& text : texts) {
        if (!result.empty()) result += separator;
        result += text;
    }
    return result;
}

// Orders names for lists the user reads: by their lowercased bytes, so "keyboard" comes before
// "Mouse". A strict weak ordering.
bool caseInsensitiveLess(std::string_view a, std::string_view b);

// Whether two UTF-8 texts are the same apart from letter case, by Unicode case folding ("Été"
// equals "éTÉ"). Malformed bytes compare as replacement characters.
bool caseInsensitiveEqual(std::string_view a, std::string_view b);

}  // namespace pelmox
