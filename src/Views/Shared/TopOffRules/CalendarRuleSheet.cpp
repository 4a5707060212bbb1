/*
 * Builds the entry sheet for a calendar rule and copies each edit from its widgets into form_,
 * which answers for the message, the Add button and the finished rule. The fields go in first,
 * finishButtons() follows, and refresh() then brings message and button in line with the form.
 */
#include "Views/Shared/TopOffRules/CalendarRuleSheet.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace pelmox {

CalendarRuleSheet::CalendarRuleSheet(std::function<void(TopOffRule)> onAdd, std::function<void()> onCancel,
                                     QWidget* parent)
    : RuleSheetFrame("Add Calendar Rule",
                     "Pelmox will top up the battery before a calendar event whose title contains the text below. "
                     "All-day events are excluded — use a time-bound event so Pelmox can compute a lead time.",
                     380, std::move(onAdd), std::move(onCancel), parent) {
    setObjectName(QStringLiteral("CalendarRuleSheet"));
    // The qualified name is needed: plain form() is this class's own accessor, which hides the
    // frame's layout.
    title_ = fieldGroup(RuleSheetFrame::form(), "Title contains…", "Flight, Trip, Demo…", "Event title substring");
    const auto range = TopOffRule::leadMinutesRange;
    lead_ = stepperGroup(RuleSheetFrame::form(), "Lead time", static_cast<int>(range.lowerBound),
                         static_cast<int>(range.upperBound), static_cast<int>(CalendarRuleForm::leadStep),
                         " minutes before", "Lead minutes");
    // Set before the connection below, so the starting value is not written back into the form.
    lead_->setValue(static_cast<int>(form_.leadMinutes));
    finishButtons();
    connect(title_.field, &QLineEdit::textChanged, this, [this](const QString& text) {
        form_.titleSubstring = text.toStdString();
        refresh();
    });
    connect(lead_, &QSpinBox::valueChanged, this, [this](int minutes) { form_.leadMinutes = minutes; });
    // The text signal fires only on a change, so the first state is set by hand.
    refresh();
    title_.field->setFocus();
}

void CalendarRuleSheet::refresh() {
    showMessage(*title_.message, form_.showsEmptyTitleMessage(), CalendarRuleForm::emptyTitleMessage);
    refreshAddButton();
}

}  // namespace pelmox
