/*
 * Settles the notice's minimum height at construction, so height only has to take the larger of it
 * and the content, and decides when the notice replaces long-window content.
 */
#include "ViewModels/Shared/SevenDayHistoryNoticeModel.h"

#include <algorithm>
#include <cmath>

namespace pelmox {

// NaN or an infinity falls back to 120, while -5 becomes 0.
SevenDayHistoryNoticeModel::SevenDayHistoryNoticeModel(double minHeight)
    : minHeight_(std::isfinite(minHeight) ? std::max(0.0, minHeight) : defaultMinHeight) {}

double SevenDayHistoryNoticeModel::height(double contentHeight) const {
    return std::max(minHeight_, contentHeight);
}

bool showsSevenDayHistoryNotice(HistoryTimeScale scale, bool hasDayOfHistory) {
    const bool longWindow =
        scale == HistoryTimeScale::sevenDays || scale == HistoryTimeScale::thirtyDays;
    return longWindow && !hasDayOfHistory;
}

}  // namespace pelmox
