#pragma once

#include <functional>
#include <vector>

#include <QLayout>
#include <QPointer>
#include <QRect>

class QVariantAnimation;

#include "ViewModels/Dashboard/DashboardFlowPlacement.h"

namespace pelmox {

// The dashboard's card grid as a Qt layout: four equal columns and rows of a fixed height,
// each item spanning columns and rows (1 × 1 unless set), packed first-fit in item order by
// computePlacements. Its height is what the packing needs at the width it is given (height for
// width); the contents margins pad the packed cells. The placement is computed once per width
// and set of spans (DashboardFlowCache), so repeated layout passes and reorders of equal spans
// cost no packing. Main thread only.
class DashboardFlowLayout final : public QLayout {
  public:
    DashboardFlowLayout(double spacing, double cellHeight, QWidget* parent = nullptr);
    ~DashboardFlowLayout() override;

    void addWidget(QWidget* widget, GridSpan span);
    // The span of the item at `index`; nothing outside the items.
    void setSpan(int index, GridSpan span);
    GridSpan span(int index) const;
    // Puts the items in `order` (a permutation of their indices), keeping each item's span.
    void reorder(const std::vector<int>& order);
    // The next placement glides the items from where they are to their cells with a spring of
    // `response` seconds and `damping` (at once with reduce motion); placements while it runs
    // retarget it.
    void animateNextPlacement(double response, double damping);
    bool isAnimating() const;
    // The glide while it runs (tests drive it by hand).
    QVariantAnimation* animation() const;
    // Called after each placement and each step of its animation.
    void setPlaced(std::function<void()> placed) { placed_ = std::move(placed); }
    // The index of the item whose cell holds `point` (in the parent's coordinates); -1 in the
    // padding and the gaps.
    int indexAt(const QPoint& point) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    const DashboardFlowCache& cache() const { return cache_; }

  private:
    // The packing for a layout `width` wide (its margins included).
    const PlacementResult& placementsFor(int width) const;
    // The items' cells inside `rect`, in item order.
    std::vector<QRect> cellsIn(const QRect& rect) const;
    void startAnimation(const std::vector<QRect>& cells);
    void stepAnimation(double progress);

    struct Glide {
        QPointer<QWidget> widget;
        QRect from;
        QRect to;
    };

    std::vector<QLayoutItem*> items_;
    std::vector<GridSpan> spans_;
    mutable DashboardFlowCache cache_;
    bool animateNext_ = false;
    double springResponse_ = 0;
    double springDamping_ = 0;
    std::vector<Glide> glides_;
    QPointer<QVariantAnimation> animation_;
    std::function<void()> placed_;
};

}  // namespace pelmox
