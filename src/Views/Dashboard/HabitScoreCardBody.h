#pragma once

#include <functional>
#include <string>

#include <QAbstractButton>
#include <QWidget>

#include "Platform/Concurrency/Signal.h"

namespace pelmox {

class HabitGradeHistoryChartView;
class MetricCardBody;
class TokenLabel;
class PowerViewModel;
struct DisplayState;

// The "Why this grade" control: an info symbol, the label and a chevron on a faint rounded
// plate. Pressing it (click, Space or Return) asks the dashboard for the details sheet.
class HabitWhyButton final : public QAbstractButton {
  public:
    explicit HabitWhyButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The habit card's body: the grade as headline with "overall grade", a divider, one row per
// known factor, the one-line explanation, the grade history chart in the grade's colour and the
// "Why this grade" button, which opens the details sheet. Follows the view model's habit
// fields. Main thread only; the view model outlives it.
class HabitScoreCardBody final : public QWidget {
  public:
    // `showDetails` presents the sheet (the dashboard's flag).
    HabitScoreCardBody(PowerViewModel& viewModel, std::function<void()> showDetails, QWidget* parent = nullptr);
    ~HabitScoreCardBody() override;

    MetricCardBody& metrics() const { return *metrics_; }
    TokenLabel& explanation() const { return *explanation_; }
    HabitGradeHistoryChartView& chart() const { return *chart_; }
    HabitWhyButton& whyButton() const { return *why_; }

  private:
    void show(const DisplayState& display);

    std::string grade_;
    MetricCardBody* metrics_ = nullptr;
    TokenLabel* explanation_ = nullptr;
    HabitGradeHistoryChartView* chart_ = nullptr;
    HabitWhyButton* why_ = nullptr;
    Subscription observer_;  // last: ends before the chart goes
};

}  // namespace pelmox
