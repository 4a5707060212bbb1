#pragma once

#include <QImage>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>

namespace pelmox {

// A scroll bar that keeps its picture while the pointer is away from it and copies it at each
// repaint. A bar as tall as a window is a few fills that high, which Qt's raster engine hands to
// its thread pool row batch by row batch, so a window being resized paid for those hand-offs at
// every frame although the bar had not changed. Under the pointer or dragged it paints as usual.
class KeptScrollBar final : public QScrollBar {
  public:
    explicit KeptScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // What the picture shows.
    struct Key {
        QSize size;
        qreal pixelRatio = 0;
        const QStyle* style = nullptr;
        QStyle::State state;
        qint64 palette = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        int minimum = 0, maximum = 0, position = 0, value = 0, singleStep = 0, pageStep = 0;
        bool upsideDown = false;
        bool operator==(const Key&) const = default;
    };

    struct Picture {
        Key key;
        QImage image;
    };
    // The pictures at the last two pixel ratios: a bar on screen that is also rendered elsewhere
    // (a screenshot, the gallery) would otherwise draw its picture anew for each.
    Picture current_;
    Picture other_;
};

}  // namespace pelmox
