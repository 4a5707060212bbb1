#pragma once

#include <vector>

#include <QLayout>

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

    std::vector<QLayoutItem*> items_;
    std::vector<GridSpan> spans_;
    mutable DashboardFlowCache cache_;
};

}  // namespace pelmox
