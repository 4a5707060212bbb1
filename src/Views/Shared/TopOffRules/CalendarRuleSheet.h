#pragma once

#include <functional>

#include "Models/Settings/TopOffRule.h"
#include "ViewModels/TopOffRules/RuleSheetForms.h"
#include "Views/Shared/TopOffRules/RuleSheetFrame.h"

namespace pelmox {

// The entry sheet of one calendar rule: the text an event's title must contain and the lead
// time. Add hands a new calendar rule to `onAdd` once; cancelling (after "Discard" when a title
// is typed) calls `onCancel`. Knows nothing of the list it goes into. Every sheet starts empty
// at 30 minutes.
class CalendarRuleSheet final : public RuleSheetFrame {
  public:
    CalendarRuleSheet(std::function<void(TopOffRule)> onAdd, std::function<void()> onCancel,
                      QWidget* parent = nullptr);

    const CalendarRuleForm& form() const { return form_; }
    QLineEdit& titleField() const { return *title_.field; }
    TokenLabel& titleMessage() const { return *title_.message; }
    QSpinBox& leadStepper() const { return *lead_; }

  protected:
    bool hasUnsavedInput() const override { return form_.hasUnsavedInput(); }
    bool canAdd() const override { return form_.canAdd(); }
    std::optional<TopOffRule> rule() const override { return form_.rule(); }

  private:
    void refresh();

    CalendarRuleForm form_;
    FieldGroup title_;
    QSpinBox* lead_ = nullptr;
};

}  // namespace pelmox
