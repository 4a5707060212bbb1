#pragma once

#include <QWidget>

#include "ViewModels/BatteryControl/BatteryControlMode.h"

namespace pelmox {

class ProgressSpinner;

// The strip's mode as a banner across its width: a glowing dot, the mode's symbol (a small
// spinner while starting), the label in capitals and, after a "·", the detail, which wraps when
// the width runs out; on a plate of the mode's tint. One assistive element: the label, with the
// detail as its description.
class BatteryControlModeBanner final : public QWidget {
public:
    explicit BatteryControlModeBanner(QWidget* parent = nullptr);

    void setMode(const BatteryControlMode& mode);
    const BatteryControlMode& mode() const { return mode_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Geometry {
        QRectF dot;
        QRectF glyph;
        QRectF label;
        QRectF separator;
        QRectF detail;
        double height = 0;
    };
    Geometry geometryFor(double width) const;
    QString labelText() const;

    BatteryControlMode mode_;
    ProgressSpinner* spinner_ = nullptr;
};

}  // namespace pelmox
