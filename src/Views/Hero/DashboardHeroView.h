#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "Models/Devices/BluetoothDevice.h"
#include "Models/Devices/MacModel.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Hero/HeroBodyLayout.h"
#include "ViewModels/Hero/HeroModel.h"
#include "ViewModels/Hero/HeroPicture.h"
#include "ViewModels/Hero/TopologyCanvasKey.h"
#include "ViewModels/Hero/WirelessCluster.h"
#include "Views/Hero/HeroCanvasView.h"

namespace pelmox {

class HeroCanvasView;
class HeroHeaderView;
class PowerViewModel;
class SandboxConfig;
class LiveSettings;
class WirelessClusterView;

// The wide card at the top of the dashboard: the header of live figures on the left, and on
// the right, in a bordered column, the picture of the Mac with its charger and devices and the
// wireless devices below it. Follows every publish of the view model, the settings and the
// sandbox; its height grows with the rows the picture needs. Main thread only.
class DashboardHeroView final : public QWidget {
  public:
    struct Sources {
        PowerViewModel& viewModel;
        LiveSettings& settings;
        // The Mac this is; the sandbox's model is drawn while the sandbox runs.
        std::function<MacModel()> detectedModel;
        // This Mac's processor, named in the header whatever model is drawn.
        std::string chipName;
        std::shared_ptr<SandboxConfig> sandbox{};  // null: no sandbox
        // The accessories' battery levels by name; empty: none.
        std::function<BatteryByName()> bluetoothBatteries{};
        HeroConstants constants = {};
    };

    explicit DashboardHeroView(Sources sources, QWidget* parent = nullptr);
    ~DashboardHeroView() override;

    HeroCanvasView& canvas() const { return *canvas_; }
    HeroHeaderView& header() const { return *header_; }
    WirelessClusterView& wireless() const { return *wireless_; }
    const HeroModel& model() const { return model_; }
    const HeroHeights& heights() const { return heights_; }
    double contentHeight() const { return contentHeight_; }
    MacModel activeMacModel() const;

    // Runs one evaluation now (a publish, a resize, the sandbox); normally called for it.
    void evaluate();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    HeroCanvasView::Drawer drawer();

    Sources sources_;
    HeroModel model_;
    HeroDisplay display_;
    HeroHeights heights_;
    double contentHeight_ = 0;
    HeroHeaderView* header_ = nullptr;
    QWidget* canvasColumn_ = nullptr;
    HeroCanvasView* canvas_ = nullptr;
    WirelessClusterView* wireless_ = nullptr;
    bool evaluating_ = false;
    std::vector<Subscription> observers_;  // last: end before the rest goes
};

}  // namespace pelmox
