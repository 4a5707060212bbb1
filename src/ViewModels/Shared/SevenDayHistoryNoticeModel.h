#pragma once

#include <string_view>

#include "Models/History/HistoryTimeScale.h"
#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/ScaledFont.h"

namespace pelmox {

// The placeholder that seven- and thirty-day content shows until a day of history exists: a
// clock symbol over one sentence, centred, never shorter than the content it stands for.
struct SevenDayHistoryNoticeModel {
    static constexpr double defaultMinHeight = 120;
    static constexpr std::string_view symbol = "clock.arrow.circlepath";
    static constexpr std::string_view text = "7D window populates after 24 hours of data.";
    static constexpr FontSpec symbolFont{18};
    static constexpr FontSpec textFont{12};
    static constexpr double symbolOpacity = 0.4;
    static constexpr double textOpacity = 0.6;
    static constexpr double spacing = 6;
    static constexpr double horizontalPadding = 12;

    static const Color& foreground() { return SystemColors::primary(); }

    // A negative height counts as none.
    explicit SevenDayHistoryNoticeModel(double minHeight = defaultMinHeight);

    double minHeight() const { return minHeight_; }

    // The notice's height around content (symbol, spacing and wrapped text) of `contentHeight`:
    // the content grows it, never clips it.
    double height(double contentHeight) const;

  private:
    double minHeight_;
};

// Whether content for `scale` shows the notice instead: only the seven- and thirty-day windows,
// and only while less than a day of history exists.
bool showsSevenDayHistoryNotice(HistoryTimeScale scale, bool hasDayOfHistory);

}  // namespace pelmox
