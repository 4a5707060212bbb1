#pragma once

#include <QString>
#include <QWidget>

namespace pelmox {

class TokenLabel;

// The set-up windows' progress: one dot per visible step joined by hairlines (passed dots
// filled with the accent, the current one ringed, upcoming ones faint), over the caption
// "Step n of m · <short title>".
class StepProgressStrip final : public QWidget {
  public:
    explicit StepProgressStrip(QWidget* parent = nullptr);

    // `count` visible steps, the one at `current` (0-based) current; `shortTitle` names it.
    void setProgress(int count, int current, const QString& shortTitle);

    int stepCount() const { return count_; }
    int currentIndex() const { return current_; }
    QString captionText() const;

  private:
    class Dots;

    Dots* dots_ = nullptr;
    TokenLabel* stepOf_ = nullptr;
    TokenLabel* title_ = nullptr;
    int count_ = 0;
    int current_ = 0;
};

}  // namespace pelmox
