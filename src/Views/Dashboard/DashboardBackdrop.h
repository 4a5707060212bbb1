#pragma once

#include <QPixmap>
#include <QWidget>

#include "Views/Shared/PaintedBackdrop.h"

namespace pelmox {

// What the dashboard's cards lie on: the window's background colour with a dot every 24 points,
// from the top-left corner, one column and row past the far edges. It does not scroll with the
// cards. The dot is drawn once into a sprite and, at a whole pixel ratio, into one grid cell
// tiled over the area; both are made again only when the appearance or the pixel ratio changes.
// The hero's canvas lays it under its picture (PaintedBackdrop). Main thread only.
class DashboardBackdropView final : public QWidget, public PaintedBackdrop {
  public:
    explicit DashboardBackdropView(QWidget* parent = nullptr);

    void paintBackdrop(QPainter& painter, const QRect& area) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    static constexpr double dotSpriteSide = 4;

    const QPixmap& dot(double pixelRatio);
    const QPixmap& tile(int pixelRatio);
    // Fills `area` and lays the dots that touch it, in this widget's coordinates.
    void paintArea(QPainter& painter, const QRect& area);
    void paintDots(QPainter& painter, const QRect& area);

    QPixmap dot_;
    // In device pixels, at the last two pixel ratios: a backdrop on screen may be rendered
    // into a finer picture too.
    QPixmap tile_;
    int tileRatio_ = 0;
    QPixmap otherTile_;
    int otherTileRatio_ = 0;
};

// The hairline between the hero and the cards: the secondary colour at a quarter, 1 point high,
// 28 points in from both sides with 28 points below it.
class DashboardDivider final : public QWidget {
  public:
    explicit DashboardDivider(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pelmox
