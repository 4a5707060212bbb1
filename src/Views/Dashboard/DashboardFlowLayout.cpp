/*
 * Packs items into a grid and moves them to their cells, at once or along a spring. Items and
 * spans sit in two parallel vectors that change together, and a cache turns the spans and a width
 * into cells. Height queries, hit tests and setGeometry all go through that packing. setGeometry
 * then places the items directly or hands the cells to startAnimation, whose spring calls
 * stepAnimation until the widgets reach their cells.
 */
#include "Views/Dashboard/DashboardFlowLayout.h"

#include <cmath>

#include <QVariantAnimation>
#include <QWidget>

#include "Platform/Values/NumericConversion.h"
#include "ViewModels/Dashboard/DashboardTheme.h"
#include "Views/Drawing/SpringAnimation.h"

namespace pelmox {
namespace {

int pixels(double points) { return clampedRoundedInteger<int>(points); }

// Progress 0 gives `from` and 1 gives `to`; a value past 1 overshoots, so 100 to 200 at 1.05 gives
// 205.
int between(int from, int to, double progress) { return pixels(from + (to - from) * progress); }

}  // namespace

// The cache takes the cell height before the spacing, the reverse of the parameters here; both are
// doubles, so a mix-up would still compile.
DashboardFlowLayout::DashboardFlowLayout(double spacing, double cellHeight, QWidget* parent)
    : QLayout(parent), cache_(cellHeight, spacing) {}

DashboardFlowLayout::~DashboardFlowLayout() {
    // The glide's callbacks capture this layout, so they are cut off before the items go. Deleting
    // a QWidgetItem leaves its widget alive.
    if (animation_) QObject::disconnect(animation_, nullptr, nullptr, nullptr);
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void DashboardFlowLayout::addWidget(QWidget* widget, GridSpan span) {
    addChildWidget(widget);
    addItem(new QWidgetItem(widget));
    // addItem has just appended a default span, which is replaced here.
    spans_.back() = span;
}

void DashboardFlowLayout::setSpan(int index, GridSpan span) {
    if (index < 0 || index >= count()) return;
    spans_[static_cast<std::size_t>(index)] = span;
    invalidate();
}

GridSpan DashboardFlowLayout::span(int index) const {
    if (index < 0 || index >= count()) return {};
    return spans_[static_cast<std::size_t>(index)];
}

// Entry i of `order` is the current index of the item that goes to position i: {2, 0, 1} turns a,
// b, c into c, a, b. The new lists are built aside, so a wrong length or an index out of range
// leaves the layout as it was. Only length and range are checked, so the caller must pass each
// index once.
void DashboardFlowLayout::reorder(const std::vector<int>& order) {
    if (order.size() != items_.size()) return;
    std::vector<QLayoutItem*> items;
    std::vector<GridSpan> spans;
    for (const int index : order) {
        if (index < 0 || index >= count()) return;
        items.push_back(items_[static_cast<std::size_t>(index)]);
        spans.push_back(spans_[static_cast<std::size_t>(index)]);
    }
    items_ = std::move(items);
    spans_ = std::move(spans);
    invalidate();
}

void DashboardFlowLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
    spans_.push_back({});
    invalidate();
}

int DashboardFlowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* DashboardFlowLayout::itemAt(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return items_[static_cast<std::size_t>(index)];
}

// Ownership of the item passes to the caller. Both vectors lose the same index, or later spans
// would belong to the wrong items.
QLayoutItem* DashboardFlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    spans_.erase(spans_.begin() + index);
    invalidate();
    return item;
}

Qt::Orientations DashboardFlowLayout::expandingDirections() const { return Qt::Horizontal; }

const PlacementResult& DashboardFlowLayout::placementsFor(int width) const {
    const QMargins margins = contentsMargins();
    const double inner = width - margins.left() - margins.right();
    return cache_.placements(clampedGridWidth(inner), spans_);
}

int DashboardFlowLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    return pixels(placementsFor(width).totalSize.height) + margins.top() + margins.bottom();
}

QSize DashboardFlowLayout::sizeHint() const {
    const QMargins margins = contentsMargins();
    // The fallback width is meant for the cells alone; placementsFor takes the margins off again.
    const int width = pixels(DashboardGridMetrics::fallbackWidth) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize DashboardFlowLayout::minimumSize() const {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), margins.top() + margins.bottom()};
}

std::vector<QRect> DashboardFlowLayout::cellsIn(const QRect& rect) const {
    const PlacementResult& result = placementsFor(rect.width());
    const QMargins margins = contentsMargins();
    const double left = rect.x() + margins.left();
    const double top = rect.y() + margins.top();
    std::vector<QRect> cells;
    for (std::size_t i = 0; i < items_.size() && i < result.placements.size(); ++i) {
        const CanvasRect& cell = result.placements[i];
        // Edges rounded on their own, so neighbouring cells keep an even gap.
        const int x0 = pixels(left + cell.x);
        const int y0 = pixels(top + cell.y);
        // With a gap of 10, cells 10.4 wide run 0 to 10.4 and 20.4 to 30.8. That gives pixels 0 to
        // 10 and 20 to 31: widths 10 and 11, but a gap of exactly 10.
        const int x1 = pixels(left + cell.x + cell.width);
        const int y1 = pixels(top + cell.y + cell.height);
        cells.emplace_back(x0, y0, x1 - x0, y1 - y0);
    }
    return cells;
}

int DashboardFlowLayout::indexAt(const QPoint& point) const {
    // These are the cells the items end up in, so during a glide a point is matched with
    // destinations, not with where the widgets are at that moment.
    const std::vector<QRect> cells = cellsIn(geometry());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].contains(point)) return static_cast<int>(i);
    }
    return -1;
}

bool DashboardFlowLayout::isAnimating() const { return !animation_.isNull(); }

QVariantAnimation* DashboardFlowLayout::animation() const { return animation_.data(); }

void DashboardFlowLayout::animateNextPlacement(double response, double damping) {
    animateNext_ = true;
    springResponse_ = response;
    springDamping_ = damping;
    invalidate();
}

void DashboardFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // A copy: placing a card may lay out more than this layout.
    const std::vector<QRect> cells = cellsIn(rect);
    // One placement uses up the request, but a running glide also takes this branch; otherwise a
    // layout pass in the middle would make the cards jump.
    if (animateNext_ || animation_) {
        animateNext_ = false;
        startAnimation(cells);
        return;
    }
    for (std::size_t i = 0; i < cells.size(); ++i) items_[i]->setGeometry(cells[i]);
    if (placed_) placed_();
}

void DashboardFlowLayout::startAnimation(const std::vector<QRect>& cells) {
    glides_.clear();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        QWidget* widget = items_[i]->widget();
        if (!widget) {
            items_[i]->setGeometry(cells[i]);
            continue;
        }
        // A widget never placed starts in its cell.
        const QRect from = widget->geometry().isEmpty() ? cells[i] : widget->geometry();
        glides_.push_back({widget, from, cells[i]});
    }
    // A retarget starts a fresh spring from where the cards are now.
    if (animation_) {
        // Disconnected before the stop, so the old run cannot call back and move the new glides to
        // their end.
        QObject::disconnect(animation_, nullptr, nullptr, nullptr);
        animation_->stop();
    }
    QWidget* owner = parentWidget();
    // Without a parent widget there is no owner for the animation, so the widgets go straight to
    // their cells.
    if (!owner) {
        stepAnimation(1);
        return;
    }
    animation_ = animateWithSpring(
        *owner, springResponse_, springDamping_,
        [this](double progress) { stepAnimation(progress); },
        [this] {
            // Cleared before the last step, so isAnimating() is already false when the placed
            // callback runs. The step at 1 lands the widgets exactly on their cells, whatever
            // value the spring ended on.
            animation_ = nullptr;
            stepAnimation(1);
            glides_.clear();
        });
}

void DashboardFlowLayout::stepAnimation(double progress) {
    for (const Glide& glide : glides_) {
        // Null if the widget was deleted during the glide, as DashboardGridView::setCards may do.
        if (!glide.widget) continue;
        glide.widget->setGeometry(QRect(QPoint(between(glide.from.x(), glide.to.x(), progress),
                                               between(glide.from.y(), glide.to.y(), progress)),
                                        QSize(between(glide.from.width(), glide.to.width(), progress),
                                              between(glide.from.height(), glide.to.height(), progress))));
    }
    if (placed_) placed_();
}

}  // namespace pelmox
