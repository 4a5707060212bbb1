#pragma once

#include <QAbstractButton>
#include <QBasicTimer>
#include <QVariantAnimation>

#include "ViewModels/BatteryControl/PelmoxPillButtonStyle.h"

namespace pelmox {

// An action button of the battery-control strip drawn as a pill (PelmoxPillButtonStyle): the
// badge with the symbol or, while loading, a turning arc, then the label. A regular pill is as
// wide as its label needs and centres its content in any wider frame; a compact one takes the
// width it is given, left-aligned, shrinking its label to 75 % before it ends it in "…".
// Hover and press ease between their looks; nothing moves otherwise. The pointing hand shows
// over an enabled pill. The glow has a few points of room inside the widget's frame.
class PelmoxPillButton final : public QAbstractButton {
public:
    // Room for the glow and the hover growth around the capsule, on every side.
    static constexpr int glowMargin = 5;

    PelmoxPillButton(const QString& title, PelmoxPillButtonStyle style, QWidget* parent = nullptr);

    const PelmoxPillButtonStyle& pillStyle() const { return style_; }
    void setEmphasized(bool emphasized);
    void setLoading(bool loading);
    void setAccent(Color accent, std::string icon);

    // The pointer is over the pill (whether or not it is enabled).
    bool isHovered() const { return hovered_; }
    // The look the pill is easing towards.
    PelmoxPillButtonStyle::Look targetLook() const { return style_.look(isEnabled(), hovered_, isDown()); }
    // The look drawn now.
    PelmoxPillButtonStyle::Look currentLook() const;
    // The label's pixel size as drawn at the pill's width (compact pills shrink it).
    double labelPixelSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void setHovered(bool hovered);
    void animate(QVariantAnimation& animation, double target, double seconds);
    void updateSpinner();
    QRectF capsuleRect() const;
    QFont labelFont(double pixelSize) const;
    double naturalLabelWidth() const;
    void paintGlyph(QPainter& painter, const QRectF& badge, const QColor& color) const;

    PelmoxPillButtonStyle style_;
    bool hovered_ = false;
    QVariantAnimation hover_;
    QVariantAnimation press_;
    QBasicTimer spinner_;
    double spinnerAngle_ = 0;
};

}  // namespace pelmox
