#pragma once

#include <functional>
#include <string>

#include <QAbstractButton>
#include <QWidget>

#include "Platform/Values/Color.h"
#include "ViewModels/BatteryControl/AdvancedBatteryControlModel.h"
#include "ViewModels/BatteryControl/TemperatureSparklineModel.h"

namespace pelmox {

class SymbolView;
class TokenLabel;

// The temperature pause header's capsule: white text on a solid capsule when filled, else the
// tint's text in the tint's outline.
class TemperatureStatusChip final : public QWidget {
public:
    explicit TemperatureStatusChip(QWidget* parent = nullptr);
    void setChip(const std::string& text, const Color& tint, bool filled);
    QString text() const { return text_; }
    bool filled() const { return filled_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Color tint_ = SystemColors::secondary();
    bool filled_ = false;
};

// How hot the battery is: a teal-to-red capsule over its faint track, filled to a fraction.
// Not announced: the reading beside it says the same.
class TemperatureGradientBar final : public QWidget {
public:
    explicit TemperatureGradientBar(QWidget* parent = nullptr);
    void setFraction(double fraction);
    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0;
};

// One top-off trigger of the scheduled top-off section: symbol, label and detail in a framed
// tile that takes its share of the row.
class TriggerTileButton final : public QAbstractButton {
public:
    explicit TriggerTileButton(QWidget* parent = nullptr);
    void setTile(const AdvancedBatteryControlRules::TriggerTile& tile);
    const AdvancedBatteryControlRules::TriggerTile& tile() const { return tile_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AdvancedBatteryControlRules::TriggerTile tile_;
    SymbolView* symbol_ = nullptr;
    TokenLabel* label_ = nullptr;
    TokenLabel* detail_ = nullptr;
};

// The recent temperature chart: grid and degree labels, time ticks, the dashed pause threshold,
// the filled line and the newest sample's dot, all in the colour of the newest reading against
// the heat rule. Draws nothing with fewer than two samples.
class TemperatureSparklineCanvas final : public QWidget {
public:
    explicit TemperatureSparklineCanvas(QWidget* parent = nullptr);
    void setChart(TemperatureSparkline::Samples samples, double thresholdC, double resumeC, double textScale);
    const TemperatureSparkline::Samples& samples() const { return samples_; }
    // The texts of the last drawing, for the degree and time labels.
    const std::vector<std::string>& drawnLabels() const { return drawnLabels_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TemperatureSparkline::Samples samples_;
    double thresholdC_ = 0;
    double resumeC_ = 0;
    double textScale_ = 1;
    std::vector<std::string> drawnLabels_;
};

}  // namespace pelmox
