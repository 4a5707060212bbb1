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
    // its own (no auto-filled background, no opaque paint, not a window, not a
    // PaintsOwnBackground) and none of them, nor the backdrop, is composed apart through a
    // graphics effect; none otherwise.
    static Under under(const QWidget& widget);

    // Makes `widget` opaque while a backdrop lies under it (it then lays that backdrop under its
    // own paint) and translucent otherwise; returns whether it is opaque now.
    static bool adoptOpacity(QWidget& widget);
    // Adopts it again for the widgets within `root` that adopt it, after a change above them
    // that no event tells them of (a graphics effect set or removed).
    static void readoptWithin(QWidget& root);

    // What `widget`, while opaque, lays under its paint: the backdrop's look across its area, or
    // the window's colour once it has moved off every backdrop. Nothing while it is translucent.
    static void layUnder(QPainter& painter, const QWidget& widget);
};

// A translucent widget that paints a background of its own under its children: no backdrop is
// found through it.
class PaintsOwnBackground {
  public:
    virtual ~PaintsOwnBackground() = default;
};

}  // namespace pelmox
