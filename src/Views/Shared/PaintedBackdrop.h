#pragma once

#include <QPoint>

class QPainter;
class QRect;
class QWidget;

namespace pelmox {

// A widget whose look can be painted for any area of it, away from its own paint: what a child
// that keeps a picture of its own lays under that picture once, so that the child can be
// opaque and its frequent repaints never repaint the widgets below it. Main thread only.
class PaintedBackdrop {
  public:
    // The backdrop under a widget and where that widget's top-left corner lies on it.
    struct Under {
        PaintedBackdrop* backdrop = nullptr;
        QPoint offset;
    };

    virtual ~PaintedBackdrop() = default;

    // Paints `area` (in the backdrop's coordinates) with its top-left corner at the painter's
    // origin, exactly as the backdrop's own paint shows it.
    virtual void paintBackdrop(QPainter& painter, const QRect& area) = 0;

    // The nearest backdrop above `widget`, when every widget between paints no background of
    // its own (no auto-filled background, no opaque paint, not a window); none otherwise.
    static Under under(const QWidget& widget);
};

}  // namespace pelmox
