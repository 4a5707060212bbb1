#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "Models/Settings/SettingsEnums.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/SpringMotion.h"
#include "ViewModels/Shared/RadialGaugeModel.h"
#include "Views/Drawing/CanvasLabelCache.h"
#include "Views/Drawing/FrameTicker.h"
#include "Views/Shared/FlipNumber.h"

namespace pelmox {

// The animated half dial of the battery's present power: top is 0 W, one degree per watt, right
// while charging and left while draining, a value arc and needle in the caller's colour, thirteen
// ticks, a bolt at the charger's rating and a serif readout with rolling digits in the middle.
// It takes whatever size its parent gives it; motion and the caption's type size follow its
// window's environment (HostEnvironment.h). Over a painted backdrop it lays the backdrop under
// itself and is opaque, so that its frames repaint it alone. Main thread only.
class RadialGaugeView final : public QWidget {
  public:
    // Seconds on a steady clock; tests and the gallery step their own.
    using TimeSource = std::function<double()>;

    RadialGaugeView(double wattage, Color color, ColorBlindMode colorBlindMode,
                    std::optional<std::int64_t> adapterWatts = std::nullopt, bool centered = false,
                    QWidget* parent = nullptr);
    ~RadialGaugeView() override;

    void setWattage(double wattage);
    void setColor(Color color);
    void setAdapterWatts(std::optional<std::int64_t> adapterWatts);
    void setCentered(bool centered);
    void setColorBlindMode(ColorBlindMode mode) { colorBlindMode_ = mode; }
    void setTimeSource(TimeSource now);

    double wattage() const { return wattage_; }
    // The angle the needle is drawn at now.
    double drawnAngle() const;
    std::optional<double> targetAngle() const { return RadialGauge::targetAngle(wattage_); }
    RadialGauge::Readout readout() const { return RadialGauge::readout(wattage_); }
    // The readout's digits are rolling towards a new value now.
    bool digitsRolling() const { return number_.isAnimating(now()); }
    // The frame timer runs: something moves and the gauge is shown.
    bool isAnimating() const { return frameTimer_.isActive(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void updateAnimated();
    void scheduleFrame();
    bool isMoving() const;
    void runFrameTimerWhileMoving();
    QColor drawnColor(Appearance appearance) const;
    double now() const { return now_(); }
    struct StaticLayers;
    const StaticLayers& staticLayers(const RadialGauge::Geometry& g, qreal pixelRatio,
                                     Appearance appearance);
    struct NeedleShadow;
    const NeedleShadow& needleShadow(const RadialGauge::Geometry& g, qreal pixelRatio);
    void paintDial(QPainter& painter, const RadialGauge::Geometry& g, Appearance appearance);
    void paintReadout(QPainter& painter, const RadialGauge::Geometry& g, Appearance appearance);

    double wattage_;
    Color color_;
    ColorBlindMode colorBlindMode_;
    std::optional<std::int64_t> adapterWatts_;
    bool centered_;
    bool appeared_ = false;

    TimeSource now_;
    SpringMotion angle_{0.5, 0.8};
    SpringMotion colorBlend_{0.5, 0.8};  // 0 at the previous colour, 1 at the new one
    Color fromColor_;
    Color toColor_;
    FlipNumber number_;
    CanvasLabelCache labels_;
    // The last two of each, so a gauge painted at two pixel ratios in turn (the screen and a
    // grab of the window) does not draw them afresh at every paint.
    std::unique_ptr<StaticLayers> layers_;
    std::unique_ptr<StaticLayers> otherLayers_;
    std::unique_ptr<NeedleShadow> needleShadow_;
    std::unique_ptr<NeedleShadow> otherNeedleShadow_;
    FrameTicker frameTimer_{[this] {
        update();
        runFrameTimerWhileMoving();
    }};
    Subscription environmentObserver_;  // last: ends before the rest goes
};

}  // namespace pelmox
