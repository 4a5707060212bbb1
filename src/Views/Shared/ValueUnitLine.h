#pragma once

#include <optional>

#include <QWidget>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/ScaledFont.h"

namespace pelmox {

// A value and its unit on one text baseline, left aligned, 3 pt apart: "12" in a large font
// followed by "W" in a small one. Given less than its width, the value shrinks down to its
// minimum scale and then ends in "…" (shrinkThenElide); the unit keeps its size. Both fonts
// follow the window's type size and the text scale. Plain text only. Main thread only.
class ValueUnitLine final : public QWidget {
  public:
    ValueUnitLine(FontSpec valueFont, FontSpec unitFont, QWidget* parent = nullptr);

    void setFonts(FontSpec valueFont, FontSpec unitFont);
    void setValue(const QString& text, Color color, double opacity = 1);
    // None draws the value alone. The unit's colour is primary at 0.4.
    void setUnit(std::optional<QString> unit);
    // 1 keeps the value at its size and only shortens it.
    void setMinimumScaleFactor(double minimumScale);

    const QString& value() const { return value_; }
    const Color& valueColor() const { return color_; }
    double valueOpacity() const { return opacity_; }
    const std::optional<QString>& unit() const { return unit_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QFont unitFont() const;
    double unitRoom() const;  // the unit's width and the gap before it; 0 without a unit

    FontSpec unitSpec_;
    QString value_;
    Color color_;
    double opacity_ = 1;
    std::optional<QString> unit_;
    double minimumScale_ = 1;
};

}  // namespace pelmox
