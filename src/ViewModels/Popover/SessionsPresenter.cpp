/*
 * Formats recorded charge and discharge sessions as rows for the popover's short list. Each row is
 * built from one record and the current time: the mode picks icon, colour and label, the numbers
 * become short texts, and a spoken sentence is then assembled from the same values. Nothing is
 * sorted or filtered, so the caller's order decides which sessions appear.
 */
#include "ViewModels/Popover/SessionsPresenter.h"

#include <algorithm>
#include <cmath>

#include "Models/CachedFormatters.h"
#include "Models/RawValueEnum.h"
#include "Models/TextCase.h"
#include "Platform/Values/NumberText.h"
#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

// Zero decimals and no sign appended, so callers can add "%" on screen or the word "percent" for
// speech.
std::string percent(double value) { return formatFixed(value, 0); }

}  // namespace

std::vector<SessionsPresenter::Row> SessionsPresenter::rows(
    const std::vector<SessionRecord>& sessions, WallTime now) {
    std::vector<Row> shown;
    // Five sessions give three rows, two give two, and an empty list gives no rows.
    const std::size_t count = std::min(sessions.size(), maxRows);
    shown.reserve(count);
    for (std::size_t index = 0; index < count; ++index) shown.push_back(row(sessions[index], now));
    return shown;
}

SessionsPresenter::Row SessionsPresenter::row(const SessionRecord& session, WallTime now) {
    // The sign is dropped because the mode already tells the direction: an average of -7.3 is
    // shown as 7.3.
    const double averageWatts = std::abs(session.avgWattage);
    // The values are positional and must follow the field order of Row. The last one, the
    // accessibility label, starts empty because it reuses fields that this line has just filled.
    Row row{std::string(modeIcon(session)), modeColor(session), modeLabel(session),
            "\u00B7 " + session.durationText(),
            percent(session.startPct) + "% \u2192 " + percent(session.endPct) + "%",
            "battery avg " + CachedFormatters::wattageCompact(averageWatts, 1, false),
            session.timeRangeText(now), formatFixed(session.totalWh, 2) + " Wh",
            qualityLabel(session), {}};
    // Units are spelled out and the arrow becomes "from … to …", since symbols read poorly aloud.
    // The mode, time range and quality come from the finished row, so the spoken and visible texts
    // agree.
    row.accessibilityLabel = row.modeLabel + " session, " + row.timeRange + ", " +
                             session.durationText() + ", from " + percent(session.startPct) +
                             " percent to " + percent(session.endPct) + " percent, " +
                             formatFixed(session.totalWh, 2) + " battery watt hours, average " +
                             formatFixed(averageWatts, 1) + " watts, " + row.quality;
    return row;
}

std::string_view SessionsPresenter::modeIcon(const SessionRecord& session) {
    switch (session.mode) {
        case PowerSessionMode::charging: return "\u2191";
        case PowerSessionMode::holding: return "=";
        // Every mode other than charging and holding shares the downward arrow, and modeColor()
        // groups the modes the same way.
        default: return "\u2193";
    }
}

const Color& SessionsPresenter::modeColor(const SessionRecord& session) {
    switch (session.mode) {
        case PowerSessionMode::charging: return ThemeColors::blue();
        case PowerSessionMode::holding: return ThemeColors::green();
        default: return ThemeColors::orange();
    }
}

std::string SessionsPresenter::modeLabel(const SessionRecord& session) {
    switch (session.mode) {
        case PowerSessionMode::battery: return "On battery";
        case PowerSessionMode::charging: return "Charging";
        case PowerSessionMode::holding: return "Holding";
        case PowerSessionMode::supplementing: return "Supplementing";
        case PowerSessionMode::forceDischarge: return "Force discharge";
        case PowerSessionMode::legacy:
            // Legacy records carry no finer mode, so the charging flag picks the wording.
            return session.isCharging ? "Charging (legacy)" : "On battery (legacy)";
    }
    return "On battery";
}

std::string SessionsPresenter::qualityLabel(const SessionRecord& session) {
    const std::string word = asciiCapitalized(rawValue(session.quality));
    // Coverage is named only when some time was recorded, collected or missing. A confidence of
    // 0.87 then adds "87% coverage"; with both durations at zero the quality word stands alone.
    if (session.collectedDuration + session.missingDuration > 0) {
        return word + " \u00B7 " + percent(session.confidence * 100) + "% coverage";
    }
    return word;
}

}  // namespace pelmox
