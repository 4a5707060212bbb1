#pragma once

#include <QWidget>

namespace pelmox {

class DashboardCardView;

// The marks of a card drag, drawn above the grid's cards: the dashed placeholder in the dragged
// card's cell and the blue outline of the card the drag hovers. It follows the cards as they
// glide, lets every pointer event through and draws nothing while no drag runs. Main thread only.
class DashboardDragMarks final : public QWidget {
  public:
    explicit DashboardDragMarks(QWidget* grid);

    // Either may be null; the marks follow the cards' geometry at each paint.
    void mark(const DashboardCardView* dragged, const DashboardCardView* dropTarget);
    const DashboardCardView* dragged() const { return dragged_; }
    const DashboardCardView* dropTarget() const { return dropTarget_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const DashboardCardView* dragged_ = nullptr;
    const DashboardCardView* dropTarget_ = nullptr;
};

}  // namespace pelmox
