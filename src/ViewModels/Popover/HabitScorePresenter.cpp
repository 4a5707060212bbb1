/*
 * Takes the grade badge straight from the display state and builds the factor rows by joining a
 * fixed table of names and tips with the values given by name. The table decides order and
 * wording; the map supplies only the values.
 */
#include "ViewModels/Popover/HabitScorePresenter.h"

namespace pelmox {

const std::vector<HabitScorePresenter::Factor>& HabitScorePresenter::factors() {
    // Each name is also the lookup key, so changing one here alone makes its row disappear.
    static const std::vector<Factor> table{
        {"Charge Depth",
         "How deeply you discharge before recharging. Shallow cycles (staying 20\u201380%) score "
         "highest."},
        {"Temperature", "How often your battery stays in a comfortable temperature range."},
        {"High SoC Exposure",
         "How much time your battery spends above 80%. Less time at high charge is better for "
         "longevity."},
        {"Cycle Pattern",
         "How consistent your charging habits are. Steady, predictable patterns are healthiest."},
        {"Data Confidence",
         "How much recent, gap-aware session and temperature history supports this grade."},
    };
    return table;
}

HabitScorePresenter::Badge HabitScorePresenter::badge(const DisplayState& state) {
    return {state.habitScore.value_or(""), state.habitScoreColor};
}

std::vector<DetailRow> HabitScorePresenter::factorRows(
    const std::map<std::string, std::string>& values) {
    std::vector<DetailRow> rows;
    // Walking the map instead would sort by name and put "Cycle Pattern" second rather than
    // fourth.
    for (const auto& factor : factors()) {
        const auto value = values.find(std::string(factor.name));
        if (value == values.end()) continue;
        rows.push_back(detailRow(std::string(factor.name), value->second, std::string(factor.tip)));
    }
    return rows;
}

}  // namespace pelmox
