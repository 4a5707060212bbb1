#pragma once

#include <functional>

#include <QVariantAnimation>
#include <QWidget>

#include "ViewModels/Charts/ComponentPower/ComponentPowerStrip.h"

namespace pelmox {

// What the strip's cells share: a click with the left button, or Space or Return while focused,
// runs `clicked` when the cell takes clicks; a change of font or palette repaints.
class ComponentPowerPressable : public QWidget {
  public:
    using QWidget::QWidget;
    void setClicked(std::function<void()> clicked) { clicked_ = std::move(clicked); }

  protected:
    virtual bool takesClicks() const { return true; }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    std::function<void()> clicked_;
};

// A cell of the component power chart's instrument strip: its caption, the live value with its
// share of the total (the percent only where it fits) and the share bar; tinted while its series
// is shown alone and faded while another is. Changes of those two ease over 0.15 s. A component
// cell takes clicks and shows the pointing hand; a rail cell does neither. Texts are plain and
// follow the text scale. Main thread only.
class ComponentPowerCellView final : public ComponentPowerPressable {
  public:
    static constexpr int transitionMs = 150;

    explicit ComponentPowerCellView(QWidget* parent = nullptr);

    void setCell(ComponentPowerStrip::Cell cell);
    const ComponentPowerStrip::Cell& cell() const { return cell_; }

    // The whole cell's opacity and the tint's opacity as drawn now (they ease to the cell's).
    double drawnOpacity() const { return drawn_.x(); }
    double drawnTint() const { return drawn_.y(); }
    QVariantAnimation& transition() { return transition_; }
    // Whether the value row shows its percent at the present width.
    bool showsPercent() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool takesClicks() const override { return cell_.isolates; }
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointF target() const;

    ComponentPowerStrip::Cell cell_;
    QPointF drawn_{1, 0};
    QVariantAnimation transition_;
};

// The strip's TOTAL cell: a blue accent bar and the system total on a blue tint. A click shows
// every trace again.
class ComponentPowerTotalCell final : public ComponentPowerPressable {
  public:
    explicit ComponentPowerTotalCell(QWidget* parent = nullptr);

    void setTotal(double watts, const std::string& help);
    const QString& text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
};

}  // namespace pelmox
