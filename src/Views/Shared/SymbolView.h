#pragma once

#include <string>

#include <QWidget>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/ScaledFont.h"

namespace pelmox {

// One symbol (SymbolIcon.h) drawn as a square as tall as its scaled font, so it grows with the
// text beside it, tinted with a colour token at an opacity and optionally turned about its
// centre.
class SymbolView final : public QWidget {
  public:
    SymbolView(std::string name, const FontSpec& font, Color color, double opacity = 1,
               QWidget* parent = nullptr);

    const std::string& symbolName() const { return name_; }
    const Color& color() const { return color_; }
    // Another symbol or tint in the same place (a state change of the row it sits in).
    void setSymbol(std::string name, Color color, double opacity = 1);

    // Degrees, clockwise on screen.
    double rotation() const { return rotation_; }
    void setRotation(double degrees);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    std::string name_;
    Color color_;
    double opacity_;
    double rotation_ = 0;
};

}  // namespace pelmox
