#pragma once

#include <functional>
#include <optional>

#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>

#include "Models/Settings/TopOffRule.h"

class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace pelmox {

class TokenLabel;

// What the two rule entry sheets share: a scrolling column with the title, the explanation, the
// sheet's own groups, and "Cancel" / "Add". Escape (and "Cancel") asks "Discard changes?" while
// something is typed and otherwise cancels at once; Return adds while Add is enabled. The sheet
// never closes itself: it reports through the callbacks, and the presenter takes it down.
class RuleSheetFrame : public QScrollArea {
  public:
    // A caption, a field and the red message under it.
    struct FieldGroup {
        TokenLabel* caption = nullptr;
        QLineEdit* field = nullptr;
        TokenLabel* message = nullptr;
    };

    QPushButton& addButton() const { return *add_; }
    QPushButton& cancelButton() const { return *cancel_; }
    // The discard confirmation while it is shown.
    QMessageBox* discardAlert() const { return alert_.data(); }

    // "Cancel" and Escape.
    void attemptCancel();
    // The ideal width, and the height the content needs at it.
    QSize sizeHint() const override;
    // "Add" and Return: hands the rule over once, when the input allows one.
    void add();

  protected:
    RuleSheetFrame(const char* title, const char* explanation, int idealWidth, std::function<void(TopOffRule)> onAdd,
                   std::function<void()> onCancel, QWidget* parent);

    virtual bool hasUnsavedInput() const = 0;
    virtual bool canAdd() const = 0;
    // The rule the input spells with a new id; none while Add is not allowed.
    virtual std::optional<TopOffRule> rule() const = 0;

    QVBoxLayout& form() const { return *form_; }
    // A column of `caption`, a rounded text field and its (hidden) message, added to `into`.
    FieldGroup fieldGroup(QVBoxLayout& into, const char* caption, const char* placeholder,
                          const char* accessibleName);
    // A column of `caption` and a stepper over whole numbers that only the arrows move.
    QSpinBox* stepperGroup(QVBoxLayout& into, const char* caption, int lowest, int highest, int step,
                           const char* suffix, const char* accessibleName);
    // The button row; call once the groups are in.
    void finishButtons();
    // Add's enabled state follows the input.
    void refreshAddButton();
    static void showMessage(TokenLabel& message, bool shown, const char* text);

    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::function<void(TopOffRule)> onAdd_;
    std::function<void()> onCancel_;
    bool added_ = false;
    int idealWidth_;
    QWidget* content_ = nullptr;
    QVBoxLayout* form_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* add_ = nullptr;
    QPointer<QMessageBox> alert_;
};

}  // namespace pelmox
