#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/Devices/MacModel.h"
#include "Models/History/HistoryTimeScale.h"
#include "Models/Power/ComponentPower.h"
#include "Models/Settings/SandboxConfig.h"
#include "Services/History/EnergyHistorySnapshot.h"
#include "ViewModels/Dashboard/MetricCardContent.h"

namespace pelmox {

struct PelmoxSettings;
struct PowerState;

// Values the dashboard's card bodies derive afresh on every evaluation; none is stored. No Qt.

// What a history card shows in its place: the notice of the long windows (seven and thirty
// days without a day of history), the body's stand-in while the history is too short (the live
// breakdown, "Collecting data…"), or its chart.
enum class HistoryCardShows { notice, standIn, chart };

namespace SystemPowerCardValues {

// Below this many watts either way the battery counts as idle.
inline constexpr double chargeDirectionThreshold_W = 0.5;

// The window the card picks its series for: the settings' history time scale.
HistoryTimeScale scale(const PelmoxSettings& settings);

// Which way power flows through the battery: true into it, false out of it, none without a
// reading or while |smoothedWattage| < 0.5 W.
std::optional<bool> batteryChargeDirection(const std::optional<PowerState>& current);

inline constexpr double noticeMinHeight = 200;
// The chart needs two samples; with fewer the live breakdown stands in.
HistoryCardShows shows(HistoryTimeScale scale, bool hasDayOfHistory, std::size_t sampleCount);

// The caption's note on the component reading.
std::string_view qualityNote(const std::optional<ComponentPower>& componentPower);

}  // namespace SystemPowerCardValues

namespace HistoricalChartCardValues {

// The simulated Mac while the sandbox runs, else the detected one; read at each evaluation, so
// switching the sandbox takes effect at once.
MacModel activeMacModel(const SandboxConfig::Values& sandbox, MacModel detected);

enum class Chart { powerFlow, batteryLevel };

// The notice's and the "Collecting data…" text's minimum height: 258 and 110 points.
double minHeight(Chart chart);
// The charts draw from one sample on; "Collecting data…" stands in without any.
HistoryCardShows shows(HistoryTimeScale scale, bool hasDayOfHistory, std::size_t sampleCount);

std::string_view coverageNote(Chart chart);

}  // namespace HistoricalChartCardValues

namespace HabitScoreCardValues {

inline constexpr std::string_view explanation =
    "How well you treat your battery \u2014 charge range, temperature, time at high charge, and "
    "cycling patterns.";

// The grade as received in the compact size, "overall grade" beside it, in the grade's colour.
MetricHeadlineContent headline(const std::string& grade, const Color& gradeColor);

// One row per known factor present in `factors`, in the fixed order ("Charge Depth",
// "Temperature", "High SoC Exposure", "Cycle Pattern", "Data Confidence"); other names are
// not shown.
std::vector<MetricRowContent> factorRows(const std::map<std::string, std::string>& factors);

}  // namespace HabitScoreCardValues

namespace EnergyCardValues {

inline constexpr double noticeMinHeight = 120;

// The energy-by-app and AI-energy cards' guard: the notice on the long windows without a day
// of history, else the chart.
bool showsNotice(HistoryTimeScale scale, bool hasDayOfHistory);

}  // namespace EnergyCardValues

// The top-processes card's table: the consumers drawing the most power now (at most eight),
// each with its energy over the window, its present draw and the opacity of its activity tick.
namespace TopProcessesCardValues {

inline constexpr int maxRows = 8;
inline constexpr double minimumTickOpacity = 0.15;
inline constexpr std::string_view placeholder = "Collecting per-app energy\u2026";

struct Row {
    std::string label;   // the display label of the process
    std::string energy;  // "1.20 Wh"
    std::string now;     // "2.4": current watts, one decimal
    double tickOpacity = minimumTickOpacity;
    bool operator==(const Row&) const = default;
};

// The rows in ranking order; the first is also the card's leader.
std::vector<Row> rows(const EnergySeries& series, const EnergySummaries& summaries);

// max(currentW / max(maxW, 0.0001), 0.15).
double tickOpacity(double currentW, double maxW);

}  // namespace TopProcessesCardValues
}  // namespace pelmox
