#pragma once

#include <vector>

#include <QWidget>

#include "Models/History/HabitGradeSnapshot.h"
#include "Platform/Values/Color.h"

class QVBoxLayout;

namespace pelmox {

// The habit grade's daily history as a small line chart: the grade axis (A+, C, F), the plot,
// the latest grade at the right and up to four dates below; a short placeholder until two
// snapshots exist. The chart row is one accessible element whose value sums the trend up.
// Main thread only.
class HabitGradeHistoryChartView final : public QWidget {
  public:
    HabitGradeHistoryChartView(std::vector<HabitGradeSnapshot> snapshots, Color accent, QWidget* parent = nullptr);

    // Rebuilds only when the snapshots or the accent differ.
    void setSnapshots(std::vector<HabitGradeSnapshot> snapshots, Color accent);
    const std::vector<HabitGradeSnapshot>& snapshots() const { return snapshots_; }
    const Color& accent() const { return accent_; }

    // The chart row while the chart shows; none with the placeholder.
    QWidget* chartRow() const { return chartRow_; }
    // The plot's drawing area while the chart shows.
    QWidget* plot() const { return plot_; }
    // The date labels' texts, leading to trailing.
    QStringList dateLabels() const;

  private:
    void rebuild();
    QWidget* makeChartRow();
    QWidget* makeDateRow();
    QWidget* makePlaceholder();

    std::vector<HabitGradeSnapshot> snapshots_;
    Color accent_;
    QVBoxLayout* stack_ = nullptr;
    QWidget* chartRow_ = nullptr;
    QWidget* plot_ = nullptr;
    QWidget* dateRow_ = nullptr;
};

}  // namespace pelmox
