#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Values/Color.h"
#include "ViewModels/Popover/DetailRow.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// The battery-care grade as the popover shows it: a badge with the letter in the grade's colour,
// and the five factors behind the grade, each a row with its explanation, closed by a line on
// what the grade measures. The grade, its colour and the factor texts come worded in the
// display state. No Qt.
struct HabitScorePresenter {
    static constexpr std::string_view badgeTip =
        "Your overall battery care grade, from A (excellent) to F (poor).";
    static constexpr std::string_view closingLine =
        "Scores how well you treat your battery based on charge range, temperature, time at high "
        "charge, and cycling patterns.";

    struct Factor {
        std::string_view name;
        std::string_view tip;
    };
    // The factors in the order of their rows.
    static const std::vector<Factor>& factors();

    // The badge's letter reads in black or white, whichever suits the fill (StatusBadge).
    struct Badge {
        std::string grade;
        Color fill;

        bool operator==(const Badge&) const = default;
    };

    // The published grade (empty while there is none) on the grade's colour.
    static Badge badge(const DisplayState& state);
    // The row of each known factor that has a value, in factor order; other names are ignored.
    static std::vector<DetailRow> factorRows(const std::map<std::string, std::string>& values);
};

}  // namespace pelmox
