#pragma once

#include <QPixmap>
#include <QWidget>

namespace pelmox {

// What the dashboard's cards lie on: the window's background colour with a dot every 24 points,
// from the top-left corner, one column and row past the far edges. It does not scroll with the
// cards. The dot is drawn once into a sprite, made again only when the appearance or the pixel
// ratio changes. Main thread only.
class DashboardBackdropView final : public QWidget {
  public:
    explicit DashboardBackdropView(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    static constexpr double dotSpriteSide = 4;

    const QPixmap& dot(double pixelRatio);

    QPixmap dot_;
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
