/*
 * Builds a text key from everything in a CanvasTextKey, joined in a fixed order, with weights
 * written as ranks and numbers in one uniform form.
 */
#include "ViewModels/Drawing/CanvasTextCache.h"

#include "Platform/Values/NumberText.h"

namespace pelmox {

int cacheRank(FontWeight weight) {
    switch (weight) {
        case FontWeight::ultraLight: return 0;
        case FontWeight::thin: return 1;
        case FontWeight::light: return 2;
        case FontWeight::regular: return 3;
        case FontWeight::medium: return 4;
        case FontWeight::semibold: return 5;
        case FontWeight::bold: return 6;
        case FontWeight::heavy: return 7;
        case FontWeight::black: return 8;
    }
    // Reached only by a value outside the enumerators, which ranks as regular.
    return 3;
}

std::string cacheNumberText(double value) {
    std::string text = formatShortest(value);
    // Whole numbers gain a fraction, so "13" becomes "13.0"; text with a point, an exponent, or
    // the letters of inf or nan stays as it is.
    if (text.find_first_of(".eni") == std::string::npos) text += ".0";
    return text;
}

std::string canvasTextKey(const CanvasTextKey& key) {
    std::string result = "ss|";
    result.append(key.text);
    result += '|' + cacheNumberText(key.size) + '|' + std::to_string(cacheRank(key.weight)) + '|' +
              key.color.name() + '|' + cacheNumberText(key.multiplier) + '|' +
              (key.dark ? "true" : "false") + '|' + cacheNumberText(key.measureWidth) + 'x' +
              cacheNumberText(key.measureHeight);
    return result;
}

}  // namespace pelmox
