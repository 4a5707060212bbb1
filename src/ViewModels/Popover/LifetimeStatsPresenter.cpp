/*
 * Turns the battery's lifetime statistics into label-and-value rows with explanatory tips. The
 * display-state overload only unwraps the two optional levels and hands over to the other, which
 * does the formatting. The order of the pushes is the order on screen.
 */
#include "ViewModels/Popover/LifetimeStatsPresenter.h"

#include <cmath>
#include <string>

#include "Platform/Values/NumberText.h"

namespace pelmox {
namespace {

constexpr const char* packLifetimeTip =
    "Hours on the battery's own clock since it left the factory. It keeps counting while your "
    "Mac sleeps or is shut down, so this is the pack's age \u2014 not how long you've been using "
    "the Mac \u2014 and it starts before you bought it.";
constexpr const char* averageTemperatureTip =
    "The average battery temperature over its entire lifetime.";
constexpr const char* temperatureRangeTip =
    "The lowest and highest temperatures your battery has ever reached.";
constexpr const char* highSocTip =
    "Hours the pack has rested in its top charge band (roughly 80% and up), counted by the "
    "battery itself over its whole life. Long periods at high charge accelerate battery aging.";
constexpr const char* voltageRangeTip = "The lowest and highest battery voltage ever recorded.";

// Shared by the temperature and voltage ranges so that both are set alike.
constexpr const char* spacedDash = " \u2014 ";

}  // namespace

std::vector<DetailRow> LifetimeStatsPresenter::rows(const DisplayState& state) {
    // Diagnostics must be tested first, since the second test reads through them.
    if (!state.diagnostics || !state.diagnostics->lifetimeStats) return {};
    return rows(*state.diagnostics->lifetimeStats);
}

std::vector<DetailRow> LifetimeStatsPresenter::rows(const LifetimeStats& stats) {
    std::vector<DetailRow> rows;
    // This row, the temperature range and the time at high charge are added unconditionally, so
    // existing statistics give at least three rows.
    rows.push_back(detailRow("Pack Lifetime", std::to_string(stats.totalOperatingHours) + "h", packLifetimeTip));
    // A NaN or infinite average drops the row instead of printing as text.
    if (std::isfinite(stats.avgTemperature)) {
        rows.push_back(detailRow("Avg Temperature", formatFixed(stats.avgTemperature, 1) + "\u00B0C",
                        averageTemperatureTip));
    }
    rows.push_back(detailRow("Temp Range",
                    std::to_string(stats.minTemperature) + "\u00B0C" + spacedDash +
                        std::to_string(stats.maxTemperature) + "\u00B0C",
                    temperatureRangeTip));
    rows.push_back(detailRow("Time at High SoC", std::to_string(stats.timeAtHighSocHours) + "h", highSocTip));
    // Both ends must be finite: with a minimum of 9.1 and a NaN maximum the whole row goes, as
    // half a range would mislead.
    if (std::isfinite(stats.minPackVoltage) && std::isfinite(stats.maxPackVoltage)) {
        rows.push_back(detailRow("Voltage Range",
                        formatFixed(stats.minPackVoltage, 2) + "V" + spacedDash +
                            formatFixed(stats.maxPackVoltage, 2) + "V",
                        voltageRangeTip));
    }
    return rows;
}

}  // namespace pelmox
