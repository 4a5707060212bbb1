#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "Platform/Values/Color.h"

namespace pelmox {

class DashboardContentModel;
class LayoutPresetMenu;
class TimeScaleSelector;
struct DashboardEnvironment;

// A symbol button of the dashboard's toolbar, 32 points square: the symbol in a colour token,
// a ring while it has the keyboard focus. Its accessible name and tooltip say what it does.
class DashboardToolbarButton final : public QAbstractButton {
  public:
    DashboardToolbarButton(std::string symbol, const QString& accessibleName, const QString& help,
                           QWidget* parent = nullptr);

    void setTint(Color tint);
    const Color& tint() const { return tint_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    std::string symbol_;
    Color tint_;
};

// The dashboard's toolbar, centred: the time-window selector (bound to the settings), the
// layout presets menu, the
// sandbox toggle (in developer mode only; orange while the sandbox drives the readings) and the
// settings button. Each control has the container border. Main thread only.
class DashboardToolbar final : public QWidget {
  public:
    DashboardToolbar(const DashboardEnvironment& environment, DashboardContentModel& content,
                     QWidget* parent = nullptr);
    ~DashboardToolbar() override;

    TimeScaleSelector& timeScale() const { return *timeScale_; }
    LayoutPresetMenu& layoutPresets() const { return *presets_; }
    DashboardToolbarButton& sandboxToggle() const { return *sandbox_; }
    DashboardToolbarButton& settingsButton() const { return *settings_; }

  private:
    void updateSandboxTint(bool sandboxEnabled);

    TimeScaleSelector* timeScale_ = nullptr;
    LayoutPresetMenu* presets_ = nullptr;
    DashboardToolbarButton* sandbox_ = nullptr;
    DashboardToolbarButton* settings_ = nullptr;
    // Last: end before the widgets go.
    std::vector<Subscription> observers_;
};

}  // namespace pelmox
