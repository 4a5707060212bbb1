#pragma once

#include <functional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/TopOffRules/RuleSheetEnvironment.h"
#include "ViewModels/TopOffRules/TopOffRuleList.h"
#include "ViewModels/TopOffRules/TopOffRuleTexts.h"
#include "Views/Shared/TopOffRules/RuleSheetFrame.h"

class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace pelmox {

class TokenLabel;

// A rule popover of the advanced battery-control card: the stored rules of one kind with a
// counter against the kind's cap, an empty state, one-click removal, and "Add Rule", which
// shows the kind's entry sheet in place of the list until it adds or cancels. Writes the whole
// list (both kinds) through `rules`; "Done" and Escape call `onDismiss`, and the presenter closes
// it. Shown as a Qt::Popup under the tile that opened it.
class TopOffRulesPopover : public QWidget {
  public:
    TopOffRulesPopover(TopOffRule::Kind kind, TopOffRuleList rules, std::function<void()> onDismiss,
                       RuleSheetEnvironment environment, QWidget* parent = nullptr);
    ~TopOffRulesPopover() override;

    bool isAdding() const { return sheet_ != nullptr; }
    RuleSheetFrame* sheet() const { return sheet_.data(); }
    QPushButton& addButton() const { return *add_; }
    QPushButton& doneButton() const { return *done_; }
    TokenLabel& counter() const { return *counter_; }
    QWidget& emptyState() const { return *empty_; }
    std::vector<QAbstractButton*> removeButtons() const;
    // The row texts, in order (the label, and for a place its place line).
    const std::vector<QString>& rowTexts() const { return rowTexts_; }

    void startAdding();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QWidget* buildList();
    void render();
    QWidget* ruleRow(const TopOffRule& rule);
    void finishAdding();

    RulePopoverStyle style_;
    TopOffRuleList rules_;
    std::function<void()> onDismiss_;
    RuleSheetEnvironment environment_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* list_ = nullptr;
    TokenLabel* counter_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* add_ = nullptr;
    std::vector<QString> rowTexts_;
    QPointer<RuleSheetFrame> sheet_;
    Subscription listChanged_;
};

class CalendarRulesPopover final : public TopOffRulesPopover {
  public:
    CalendarRulesPopover(TopOffRuleList rules, std::function<void()> onDismiss, RuleSheetEnvironment environment,
                         QWidget* parent = nullptr)
        : TopOffRulesPopover(TopOffRule::Kind::calendar, std::move(rules), std::move(onDismiss),
                             std::move(environment), parent) {}
};

class GeofenceRulesPopover final : public TopOffRulesPopover {
  public:
    GeofenceRulesPopover(TopOffRuleList rules, std::function<void()> onDismiss, RuleSheetEnvironment environment,
                         QWidget* parent = nullptr)
        : TopOffRulesPopover(TopOffRule::Kind::geofence, std::move(rules), std::move(onDismiss),
                             std::move(environment), parent) {}
};

}  // namespace pelmox
