#pragma once

#include <map>
#include <string>
#include <vector>

#include "GalleryCatalog.h"
#include "Models/History/HabitGradeSnapshot.h"

namespace pelmox::gallery {

// A year of daily habit grades ending on the gallery's day: a slow climb from D+ to B+ with a
// summer dip, oldest first.
std::vector<HabitGradeSnapshot> yearOfHabitGrades();
// The factor texts of a C- grade whose weakest factor is the temperature.
std::map<std::string, std::string> habitGradeFactors();

// The metric widgets, the habit details sheet and the habit grade chart.
std::vector<GalleryEntry> dashboardWidgetEntries();

}  // namespace pelmox::gallery
