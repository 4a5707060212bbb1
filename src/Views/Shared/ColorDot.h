#pragma once

#include <QWidget>

#include "Platform/Values/Color.h"

namespace pelmox {

// A filled circle `diameter` points across in a colour token, resolved for the widget's
// appearance at every paint (a caption's or a row's key).
class ColorDot final : public QWidget {
  public:
    ColorDot(Color color, int diameter, QWidget* parent = nullptr);

    void setColor(Color color);
    const Color& color() const { return color_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Color color_;
};

}  // namespace pelmox
