#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QWidget>

#include "ViewModels/BatteryControl/ChargeLimitGaugeModel.h"

namespace pelmox {

class ChargeLimitGaugeHeader;
class ChargeLimitGaugeReadout;
class ChargeLimitGaugeSlider;

// The control with which a person sets the charge limit: "CURRENT CHARGE" with the battery's
// percent, a battery drawing whose inside shows the present charge and across which a beige
// handle marks the limit, and the limit as text. Dragging the handle, the arrow keys while it has
// the focus and the assistive increment and decrement move the limit in whole percents within
// 20...100.
//
// The caller owns the limit: it sets it with setLimit (which reports nothing) and reads it back
// in `onChange`, called after every change the gauge makes; `onCommit` follows a drag that changed
// it, once, when the drag ends; `onInteractingChanged` spans a drag on the handle, so the caller
// can hold back outside updates meanwhile. Until setReady(true) the gauge takes no input and hides
// the handle.
//
// Only the gauge repaints while the limit moves (its texts are drawn, never relaid out); it
// animates nothing of its own. Main thread only.
class ChargeLimitGauge final : public QWidget {
    Q_OBJECT

public:
    explicit ChargeLimitGauge(QWidget* parent = nullptr);

    void setCurrentPercent(std::optional<int> percent);
    std::optional<int> currentPercent() const { return currentPercent_; }
    void setLimit(double limit);
    double limit() const { return control_.limit(); }
    void setReady(bool ready);
    bool isReady() const { return control_.isReady(); }
    // Whether the limit shown is one: without one the readout says no limit is set.
    void setLimitSet(bool limitSet);
    bool isLimitSet() const { return limitSet_; }
    // Locked: shown, but it takes no input; the hint says it cannot be changed now.
    void setLocked(bool locked);
    bool isLocked() const { return control_.isLocked(); }
    bool isInteracting() const { return control_.isInteracting(); }
    // The handle is highlighted (focused, dragged or hovered, once ready).
    bool isActive() const { return control_.isActive(); }
    // The limit one percent up (+1) or down (-1) from its rounded value, at once: the assistive
    // increment and decrement. Never a commit.
    void adjust(int delta) { control_.adjust(delta); }

    std::function<void()> onChange;
    std::function<void()> onCommit;
    std::function<void(bool)> onInteractingChanged;

    ChargeLimitGaugeSlider& slider() const { return *slider_; }
    ChargeLimitGaugeHeader& header() const { return *header_; }
    ChargeLimitGaugeReadout& readout() const { return *readout_; }

private:
    friend class ChargeLimitGaugeSlider;
    friend class ChargeLimitGaugeReadout;
    friend class ChargeLimitGaugeHeader;

    void limitChanged();

    ChargeLimitGaugeControl control_;
    bool limitSet_ = true;
    std::optional<int> currentPercent_;
    ChargeLimitGaugeHeader* header_ = nullptr;
    ChargeLimitGaugeSlider* slider_ = nullptr;
    ChargeLimitGaugeReadout* readout_ = nullptr;
};

// "CURRENT CHARGE" and the percent on one baseline. One assistive element.
class ChargeLimitGaugeHeader final : public QWidget {
    Q_OBJECT

public:
    explicit ChargeLimitGaugeHeader(ChargeLimitGauge& gauge);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ChargeLimitGauge& gauge_;
};

// The battery, its terminal and the handle; the input area of drags, hover, keys and assistive
// adjustment. The widget reaches a few points beyond the 50-point area on every side so the
// handle's glow is not cut; the area itself (the body's width, the knob's margin and the body) is
// what takes the pointer.
class ChargeLimitGaugeSlider final : public QWidget {
    Q_OBJECT

public:
    static constexpr int overflow = 6;

    explicit ChargeLimitGaugeSlider(ChargeLimitGauge& gauge);

    // The area in this widget's coordinates, and the geometry of the battery within it.
    QRectF area() const;
    ChargeLimitGaugeGeometry batteryGeometry() const;
    ChargeLimitGauge& gauge() const { return gauge_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Glow {
        QImage bar;
        QImage knob;
        QRgb color = 0;
        qreal pixelRatio = 0;
    };

    void setHovered(bool hovered);
    void drawHandle(QPainter& painter, const ChargeLimitGaugeGeometry& geometry);
    const Glow& glow(const QColor& color, qreal pixelRatio);

    ChargeLimitGauge& gauge_;
    std::optional<double> dragStartX_;
    Glow glow_;
};

// "Stop at 80%" and the hint. Not an assistive element: the slider says the same.
class ChargeLimitGaugeReadout final : public QWidget {
    Q_OBJECT

public:
    explicit ChargeLimitGaugeReadout(ChargeLimitGauge& gauge);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ChargeLimitGauge& gauge_;
};

}  // namespace pelmox
