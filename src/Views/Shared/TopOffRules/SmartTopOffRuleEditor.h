#pragma once

#include <vector>

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/TopOffRules/RuleSheetEnvironment.h"
#include "ViewModels/TopOffRules/TopOffRuleList.h"

class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace pelmox {

class CalendarRuleSheet;
class GeofenceRuleSheet;
class RuleSheetFrame;
class TokenLabel;

// A window-modal dialog around one rule entry sheet: the window's close and Escape go to the
// sheet's cancel, so the discard question is asked there too.
class RuleSheetDialog final : public QDialog {
  public:
    RuleSheetDialog(RuleSheetFrame* sheet, QWidget* parent);
    RuleSheetFrame& sheet() const { return *sheet_; }
    void reject() override;

  private:
    RuleSheetFrame* sheet_;
};

// The smart top-off rule editor of the battery-control settings: the stored rules in order, one
// row each with its remove button, and one add button per kind that opens the kind's entry sheet;
// at most 3 calendar rules and 1 geofence rule can be added. Every add and remove writes the whole
// list once through `rules`; the editor keeps no copy and follows the list's changes.
class SmartTopOffRuleEditor final : public QWidget {
  public:
    SmartTopOffRuleEditor(TopOffRuleList rules, RuleSheetEnvironment environment, QWidget* parent = nullptr);
    ~SmartTopOffRuleEditor() override;

    QPushButton& addCalendarButton() const { return *addCalendar_; }
    QPushButton& addGeofenceButton() const { return *addGeofence_; }
    TokenLabel& emptyHint() const { return *emptyHint_; }
    // The remove buttons, in row order.
    std::vector<QAbstractButton*> removeButtons() const;
    // The sheet being shown, if any.
    CalendarRuleSheet* calendarSheet() const;
    GeofenceRuleSheet* geofenceSheet() const;

    void presentCalendarSheet();
    void presentGeofenceSheet();

  private:
    void render();
    QWidget* ruleRow(const TopOffRule& rule);
    void present(RuleSheetFrame* sheet);
    void dismissSheet();
    void append(TopOffRule rule);

    TopOffRuleList rules_;
    RuleSheetEnvironment environment_;
    TokenLabel* emptyHint_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QPushButton* addCalendar_ = nullptr;
    QPushButton* addGeofence_ = nullptr;
    QPointer<RuleSheetDialog> dialog_;
    Subscription listChanged_;
};

}  // namespace pelmox
