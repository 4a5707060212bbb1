#pragma once

#include <functional>
#include <map>
#include <string>

#include <QDialog>

#include "Platform/Values/Color.h"

class QAbstractButton;

namespace pelmox {

class TokenLabel;

// The window-modal sheet that explains a battery habit grade: the grade and a summary sentence,
// the data confidence when known, one row per scored factor with its band's sentence and, below
// 85, a suggestion, and the factors' weights. It keeps no state; its close button and Escape
// call `dismiss`, which the presenter uses to take it down. Outside text is plain text.
class HabitDetailsSheet final : public QDialog {
  public:
    struct Content {
        std::string grade;
        std::map<std::string, std::string> factors;
        Color accent;
    };

    HabitDetailsSheet(Content content, std::function<void()> dismiss, QWidget* parent = nullptr);

    QAbstractButton& closeButton() const { return *close_; }
    TokenLabel& summary() const { return *summary_; }

    // Escape (the close button's shortcut) and the window's own close end here too.
    void done(int result) override;

  private:
    QWidget* makeContent();
    QWidget* makeHeader(QWidget* parent);
    QWidget* makeFactorRows(QWidget* parent);
    void dismiss();

    Content content_;
    std::function<void()> dismiss_;
    QAbstractButton* close_ = nullptr;
    TokenLabel* summary_ = nullptr;
};

}  // namespace pelmox
