#pragma once

#include <QWidget>

#include "Platform/Values/Color.h"

namespace pelmox {

// A filled circle `diameter` points across in a colour token, resolved for the widget's
// appearance at every paint (a caption's or a row's key, a chart series' label), at `opacity`.
class ColorDot final : public QWidget {
  public:
    ColorDot(Color color, int diameter, QWidget* parent = nullptr, double opacity = 1);

    void setColor(Color color, double opacity = 1);
    const Color& color() const { return color_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Color color_;
    double opacity_;
};

}  // namespace pelmox
