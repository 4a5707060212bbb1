#pragma once

#include "ViewModels/Popover/HabitScorePresenter.h"

class QWidget;

namespace pelmox {

class StatusBadge;

// The battery-care grade as a small badge in the grade's colour, 10 pt bold, black or white
// letter by the fill, with the grade's tip. The habit section's header carries it.
StatusBadge* makeHabitGradeBadge(const HabitScorePresenter::Badge& badge, QWidget* parent = nullptr);

// Shows `badge` on a badge made by makeHabitGradeBadge.
void showHabitGrade(StatusBadge& view, const HabitScorePresenter::Badge& badge);

}  // namespace pelmox
