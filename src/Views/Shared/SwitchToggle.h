#pragma once

#include <QAbstractButton>

namespace pelmox {

// A small on/off switch: a rounded track, filled with the accent colour while on, and a white
// knob that sits at the right while on. Checkable; Space toggles it when it has focus, and it
// shows the focus ring. Only a person's click or key emits toggled() / clicked(); code that
// sets the state blocks its signals. Drawn at half opacity while disabled.
class SwitchToggle final : public QAbstractButton {
  public:
    explicit SwitchToggle(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {trackWidth + 4, trackHeight + 4}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int trackWidth = 28;
    static constexpr int trackHeight = 16;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

}  // namespace pelmox
