#pragma once

#include <vector>

#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Charts/BatteryLevelChartModel.h"

class QHBoxLayout;
class QVBoxLayout;

namespace pelmox {

class ColorDot;
class LiveSettings;
class TokenLabel;

// The battery level chart: percentage labels left of the plot, the current percentage right of
// it, three time labels beneath and one caption per forecast; "Collecting data…" instead with
// fewer than two samples. BatteryLevelChartModel derives every text and colour, BatteryLevelPlot
// draws the plot. Hosts assign new inputs whenever their model publishes; a change of the
// idle-time setting redraws; texts follow the window's type size and the text scale
// (FontScaling.h). Main thread only; `settings` must outlive the view.
class BatteryLevelChartView final : public QWidget {
  public:
    explicit BatteryLevelChartView(LiveSettings& settings, QWidget* parent = nullptr);
    ~BatteryLevelChartView() override;

    void setInputs(BatteryLevelChartInputs inputs);
    const BatteryLevelChartModel& model() const { return model_; }
    // The measured width of the time-label row (0 until it was laid out).
    double timelineRowWidth() const { return timelineRowWidth_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild();
    void showTimeRow();
    struct CaptionRow {
        ColorDot* dot;
        TokenLabel* text;
    };
    void showCaptions();
    CaptionRow addCaptionRow();
    void updateTimeRowPadding();
    // Widens the percentage and value columns to their texts at the present fonts.
    void fitColumns();

    LiveSettings& settings_;
    BatteryLevelChartModel model_;
    double timelineRowWidth_ = 0;

    TokenLabel* placeholder_ = nullptr;
    TokenLabel* title_ = nullptr;
    QWidget* plotRow_ = nullptr;
    TokenLabel* topLabel_ = nullptr;
    TokenLabel* middleLabel_ = nullptr;
    TokenLabel* bottomLabel_ = nullptr;
    QWidget* percentColumn_ = nullptr;
    QWidget* plot_ = nullptr;
    TokenLabel* value_ = nullptr;
    QWidget* timeRow_ = nullptr;
    QHBoxLayout* timeLayout_ = nullptr;
    TokenLabel* firstTime_ = nullptr;
    TokenLabel* middleTime_ = nullptr;
    TokenLabel* lastTime_ = nullptr;
    QWidget* captions_ = nullptr;
    QVBoxLayout* captionLayout_ = nullptr;
    std::vector<CaptionRow> captionRows_;
    // Last: ends before the widgets go.
    Subscription settingsObserver_;
};

}  // namespace pelmox
