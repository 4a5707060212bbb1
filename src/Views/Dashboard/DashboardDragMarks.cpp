/*
 * Paints the two marks of a card drag on a layer that takes no input. mark() stores which cards
 * are concerned, and each paint reads their geometry afresh, so the outlines stay with cards that
 * move as long as something requests a repaint.
 */
#include "Views/Dashboard/DashboardDragMarks.h"

#include <QPainter>
#include <QPainterPath>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardTheme.h"
#include "Views/Dashboard/DashboardCardView.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {
namespace {

namespace Marks = DashboardReorderStyle;

// A rounded rectangle stroked inside its edge: the path runs half a line width in.
void strokeInside(QPainter& painter, const QRectF& shape, double radius, QPen pen) {
    // A stroke lies half on each side of its path. For a line of 2 and a radius of 10 the path
    // moves in by 1 and its radius becomes 9, so the outer edge of the line meets the shape
    // exactly.
    const double half = pen.widthF() / 2;
    QPainterPath path;
    path.addRoundedRect(shape.adjusted(half, half, -half, -half), radius - half, radius - half);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(path, pen);
}

}  // namespace

DashboardDragMarks::DashboardDragMarks(QWidget* grid) : QWidget(grid) {
    setObjectName(QStringLiteral("DashboardDragMarks"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void DashboardDragMarks::mark(const DashboardCardView* dragged, const DashboardCardView* dropTarget) {
    if (dragged == dragged_ && dropTarget == dropTarget_) return;
    // The cards are not owned. A card must be unmarked before it is destroyed, since paintEvent
    // dereferences these pointers.
    dragged_ = dragged;
    dropTarget_ = dropTarget;
    update();
}

void DashboardDragMarks::paintEvent(QPaintEvent*) {
    if (!dragged_ && !dropTarget_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    if (dragged_) {
        QPen pen(resolvedColor(SystemColors::secondaryLabel(), appearance, Marks::placeholderOpacity), Marks::placeholderLineWidth);
        // Dash lengths are in units of the line width.
        pen.setDashPattern({Marks::placeholderDash / Marks::placeholderLineWidth,
                            Marks::placeholderGap / Marks::placeholderLineWidth});
        pen.setDashOffset(0);
        const double inset = Marks::placeholderInset;
        // geometry() is in the parent's coordinates, so it fits here only while this layer shares
        // the cards' parent and lies at its origin.
        strokeInside(painter, QRectF(dragged_->geometry()).adjusted(inset, inset, -inset, -inset),
                     Marks::placeholderCornerRadius, pen);
    }
    if (dropTarget_) {
        const QPen pen(resolvedColor(ThemeColors::blue(), appearance, Marks::dropTargetOpacity),
                       Marks::dropTargetLineWidth);
        strokeInside(painter, QRectF(dropTarget_->geometry()), Marks::dropTargetCornerRadius, pen);
    }
}

}  // namespace pelmox
