#pragma once

#include <optional>

#include <QWidget>

#include "Platform/Values/Color.h"

namespace pelmox {

// A notice's background: a rounded rectangle filled with a colour token at a low opacity, and
// optionally outlined in the same colour. Its children lie on it through its layout.
class TintedPlate : public QWidget {
public:
    struct Style {
        Color color;
        double fillOpacity = 0.1;
        double cornerRadius = 8;
        std::optional<double> strokeOpacity = std::nullopt;  // 1-point outline
    };

    explicit TintedPlate(Style style, QWidget* parent = nullptr);

    const Style& plateStyle() const { return style_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Style style_;
};

}  // namespace pelmox
