/*
 * Joins the decimal count, a space and the noun, adding "s" unless count is exactly 1, so -1 also
 * takes the plural.
 */
#include "Models/CountText.h"

namespace pelmox {

std::string countedNoun(std::int64_t count, std::string_view noun) {
    std::string text = std::to_string(count);
    text += ' ';
    text += noun;
    if (count != 1) text += 's';
    return text;
}

}  // namespace pelmox
