/*
 * Makes the row of time labels under a plot: dates are read off the axis at even quarters,
 * formatted, stripped of repeats and later placed by their anchors.
 */
#include "ViewModels/Charts/ChartTimeLabels.h"

#include "Models/CachedFormatters.h"
#include "Models/History/UnixTime.h"

namespace pelmox::ChartTimeLabels {

std::vector<Label> fiveLabels(const ChartTimeAxis& axis, std::span<const WallTime> timestamps) {
    if (timestamps.empty()) return {};
    const double span = secondsBetween(timestamps.front(), timestamps.back());
    constexpr double positions[] = {0, 0.3, 0.5, 0.7, 1};
    std::vector<Label> labels;
    labels.reserve(5);
    for (int i = 0; i <= 4; ++i) {
        const Anchor anchor = i == 0 ? Anchor::leading : i == 4 ? Anchor::trailing : Anchor::center;
        labels.push_back({CachedFormatters::axisLabel(axis.dateAtUnit(i / 4.0), span),
                          positions[i], anchor});
    }
    // The pointers are taken only once all the labels are in, because a growing vector could move
    // the texts.
    std::vector<std::string*> texts;
    for (Label& label : labels) texts.push_back(&label.text);
    clearRepeats(texts);
    return labels;
}

void clearRepeats(std::span<std::string* const> texts) {
    const std::string* shown = nullptr;
    for (std::string* text : texts) {
        if (shown != nullptr && *text == *shown) {
            text->clear();
        } else if (!text->empty()) {
            // A cleared text never becomes the one compared with, so of A, A, A, B the first A and
            // B remain.
            shown = text;
        }
    }
}

double leftEdge(const Label& label, double textWidth, double rowWidth) {
    const double at = rowWidth * label.position;
    switch (label.anchor) {
        case Anchor::leading:
            return at;
        case Anchor::trailing:
            return at - textWidth;
        case Anchor::center:
            break;
    }
    // In a row 200 wide, a centred label 40 wide at 0.3 starts at 60 − 20 = 40.
    return at - textWidth / 2;
}

}  // namespace pelmox::ChartTimeLabels
