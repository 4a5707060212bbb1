/*
 * Builds the habit grade badge once and later updates its text and fill in place, so the widget,
 * its font and its tip outlast a change of grade.
 */
#include "Views/Popover/HabitGradeBadge.h"

#include "Views/Drawing/QtText.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/StatusBadge.h"

namespace pelmox {

StatusBadge* makeHabitGradeBadge(const HabitScorePresenter::Badge& badge, QWidget* parent) {
    auto* view = new StatusBadge(qtext(badge.grade), {badge.fill, std::nullopt},
                                 {10, FontWeight::bold}, parent);
    view->setObjectName(QStringLiteral("HabitGradeBadge"));
    infoTip(*view, qtext(HabitScorePresenter::badgeTip));
    return view;
}

void showHabitGrade(StatusBadge& view, const HabitScorePresenter::Badge& badge) {
    // Text and fill change together; setting one alone would show the new grade in the old colour,
    // or the reverse.
    view.setText(qtext(badge.grade));
    view.setBadgeStyle({badge.fill, std::nullopt});
}

}  // namespace pelmox
