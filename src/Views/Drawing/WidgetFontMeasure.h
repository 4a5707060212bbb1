#pragma once

#include <QFont>

#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// Measures text in one widget's font (its family, weight and letter spacing) at the sizes the
// shared text fitting asks for (TextFitting.h).
class WidgetFontMeasure final : public TextMeasure {
  public:
    explicit WidgetFontMeasure(QFont font) : font_(std::move(font)) {}

    // The widget's font at the size of `font`.
    QFont at(const CanvasFont& font) const;
    // The widget's own size, to start the fitting from.
    CanvasFont requested() const { return CanvasFont{static_cast<double>(font_.pixelSize())}; }

    double textWidth(std::string_view text, const CanvasFont& font) const override;
    CanvasFontMetrics fontMetrics(const CanvasFont& font) const override;

  private:
    QFont font_;
};

}  // namespace pelmox
