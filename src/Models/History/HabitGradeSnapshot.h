#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// One dated battery habit grade with its factor texts ("Charge Depth" → "87/100", …,
// "Data Confidence" → "62% · 18 temp days"). Equality compares every field.
struct HabitGradeSnapshot {
    // The grades from worst to best; a grade's position is its index.
    static constexpr std::array<std::string_view, 13> ladder = {
        "F", "D-", "D", "D+", "C-", "C", "C+", "B-", "B", "B+", "A-", "A", "A+"};

    WallTime timestamp;  // when the grade was computed
    std::string grade;   // one of `ladder`
    std::map<std::string, std::string> factors;

    bool operator==(const HabitGradeSnapshot&) const = default;

    // Position of `grade` on the ladder; 0 when it is not on it.
    static int index(std::string_view grade);
    int gradeIndex() const { return index(grade); }

    // {"timestamp": seconds since 2001-01-01T00:00:00Z, "grade": …, "factors": {…}}.
    nlohmann::json encoded() const;
    // All three keys required, every factor a string. Throws DecodingError.
    static HabitGradeSnapshot decode(const nlohmann::json& value);
};

}  // namespace pelmox
