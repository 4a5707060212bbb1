#pragma once

#include <functional>

#include "Views/Drawing/FrameTicker.h"
#include <QWidget>

#include "Models/Devices/MacModel.h"
#include "ViewModels/Hero/HeroCanvasText.h"
#include "ViewModels/Hero/HeroFrame.h"
#include "ViewModels/Hero/PulseJobStore.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// The hero's Mac on its own, or a scene around it: body, ports and internals drawn by the Qt-free hero drawing
// (ViewModels/Hero) onto a QPainter canvas, with the pulses and effects that drawing recorded
// replayed over it. They move only while the widget is shown, motion is not reduced and
// something was recorded: a timer then repaints at 60 Hz; a paint never asks for another.
// The texts follow the user's text scale of the widget's environment. Main thread only.
class HeroMacView final : public QWidget {
  public:
    explicit HeroMacView(QWidget* parent = nullptr);

    struct Inputs {
        DisplayState display = DisplayState::loading();
        MacModel model = MacModel::unknown;
        double systemWatts = 0;
        double batteryWatts = 0;  // positive while charging
    };
    void setInputs(Inputs inputs);

    // Draws this instead of the Mac alone (the Mac with what hangs off it); none: the Mac.
    using Scene = std::function<void(HeroFrame&, CanvasSize)>;
    void setScene(Scene scene);

    // A fixed animation time in seconds instead of the clock, for still renders.
    void setFrozenTime(double seconds);
    const HeroTextCache& textCache() const { return textCache_; }
    bool animating() const { return frameTimer_.isActive(); }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void updateTimer();
    double now() const;

    Inputs inputs_;
    Scene scene_;
    HeroTextCache textCache_;
    PulseJobStore pulses_;
    FrameTicker frameTimer_{[this] { update(); }};
    double frozenTime_ = -1;
};

}  // namespace pelmox
