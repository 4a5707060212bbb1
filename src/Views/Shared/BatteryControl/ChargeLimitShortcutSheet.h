#pragma once

#include <functional>
#include <vector>

#include <QDialog>

class QAbstractButton;
class QToolButton;

namespace pelmox {

class ActionButton;
class TokenLabel;

// The small modal sheet in which a person picks 80, 85, 90, 95 or 100 percent for their
// "Set Charge Limit" shortcut, with a guide to creating that shortcut, open at first. It only
// collects the choice: "Run" (Return) hands the chosen percentage to `onSelect`, "Cancel"
// (Escape, or closing the window) calls `onCancel`; the presenter dismisses it. Every sheet starts
// at 80 with the guide open.
class ChargeLimitShortcutSheet final : public QDialog {
public:
    ChargeLimitShortcutSheet(std::function<void(int)> onSelect, std::function<void()> onCancel,
                             QWidget* parent = nullptr);

    int selection() const { return selection_; }
    bool guideExpanded() const;
    const std::vector<QAbstractButton*>& segments() const { return segments_; }
    QToolButton* guideToggle() const { return guideToggle_; }
    ActionButton* runButton() const { return runButton_; }
    ActionButton* cancelButton() const { return cancelButton_; }

    QSize sizeHint() const override;

    // The presenter closes the sheet; nothing is reported.
    void dismiss();

    // Escape and the window's close button cancel; the sheet stays until dismissed.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void select(int percent);
    void run();

    std::function<void(int)> onSelect_;
    std::function<void()> onCancel_;
    int selection_;
    bool dismissing_ = false;
    QWidget* content_ = nullptr;
    std::vector<QAbstractButton*> segments_;
    QToolButton* guideToggle_ = nullptr;
    TokenLabel* guide_ = nullptr;
    ActionButton* runButton_ = nullptr;
    ActionButton* cancelButton_ = nullptr;
};

}  // namespace pelmox
