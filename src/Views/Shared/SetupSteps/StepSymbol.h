#pragma once

#include <string>

#include <QWidget>

#include "Platform/Values/Color.h"

namespace pelmox {

// A step's large symbol, centred across the width, `size` points tall at the standard text
// scale (it follows the text scale), in `tint`. setAppearance fades and scales it about its
// centre (the welcome step's entrance); by default it is fully shown.
class StepSymbol final : public QWidget {
  public:
    StepSymbol(std::string symbol, double size, Color tint = SystemColors::accent(), QWidget* parent = nullptr);

    void setSymbol(std::string symbol, Color tint);
    const std::string& symbolName() const { return symbol_; }
    const Color& tint() const { return tint_; }

    // Opacity 0...1 and a scale about the centre.
    void setAppearance(double opacity, double scale);
    double symbolOpacity() const { return opacity_; }
    double symbolScale() const { return scale_; }

    // Fades and grows in from 92 % with a spring when first shown; fully shown at once where
    // motion is reduced.
    void animateInWhenShown();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    bool animateIn_ = false;
    std::string symbol_;
    Color tint_;
    double opacity_ = 1;
    double scale_ = 1;
};

}  // namespace pelmox
