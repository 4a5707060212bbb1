#pragma once

#include <vector>

#include <QWidget>

#include "ViewModels/Charts/ChartTimeLabels.h"

namespace pelmox {

// The row of five time labels under the component power and power flow plots, placed as
// ChartTimeLabels says across the width right of `leading` points (where the plot starts), in the
// axis colour and the axis font (11 pt monospaced, scaled). With `tilted` each label is turned
// 20° counterclockwise about its centre. The row is one line high plus the space above and
// below it, which the tilted labels may reach into. Main thread only.
class ChartTimelineRow final : public QWidget {
  public:
    struct Insets {
        int leading = 0;
        int top = 0;
        int bottom = 0;
        bool operator==(const Insets&) const = default;
    };

    explicit ChartTimelineRow(QWidget* parent = nullptr);

    void setLabels(std::vector<ChartTimeLabels::Label> labels, bool tilted);
    void setInsets(Insets insets);
    const std::vector<ChartTimeLabels::Label>& labels() const { return labels_; }
    bool tilted() const { return tilted_; }
    const Insets& insets() const { return insets_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    std::vector<ChartTimeLabels::Label> labels_;
    bool tilted_ = false;
    Insets insets_;
};

}  // namespace pelmox
