#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>
#include <QTemporaryDir>

#include "ChargeLimitScene.h"
#include "MenuBar/PopoverController.h"
#include "Models/Settings/SettingsEnums.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Values/Color.h"
#include "Models/Settings/ContainerBorderStore.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Shared/TooltipState.h"

class QWidget;

namespace pelmox::gallery {

// What a fixture's widget lives on: settings in a private temporary store (developer mode on,
// so every icon style can show), a view model that nothing feeds, and the popover's shared
// objects. One per rendered picture.
class GalleryWorkspace {
  public:
    GalleryWorkspace();

    UserDefaults& defaults() { return *defaults_; }
    SettingsManager& settings() { return *settings_; }
    PowerViewModel& viewModel() { return *viewModel_; }
    PopoverEnvironment popoverEnvironment() {
        return {*viewModel_, *settings_, NotificationCenter::shared(), TooltipState::shared(), services_, deps_};
    }
    // What the popover's content is given besides the view model (empty unless set).
    PopoverServices& popoverServices() { return services_; }
    // Mirrors these settings' container-border switch.
    ContainerBorderStore& borders() { return *borders_; }

    void useIconSettings(MenuBarMode mode, bool colorEnabled);
    // The popover's services as the program wires them for its Charge Limit section: the charge
    // gate read as `gate` and the Qt event loop as the main queue.
    void useChargeLimitGate(ChargeGateState gate);

  private:
    // A main screen whose visible frame is 1200 points high.
    static PopoverServices defaultPopoverServices();

    QTemporaryDir dir_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<SettingsManager> settings_;
    std::unique_ptr<ContainerBorderStore> borders_;
    std::shared_ptr<PumpedMainQueue> mainQueue_ = std::make_shared<PumpedMainQueue>();
    std::unique_ptr<PowerViewModel> viewModel_;
    PopoverServices services_ = defaultPopoverServices();
    std::shared_ptr<PopoverDeps> deps_ = std::make_shared<PopoverDeps>();
    std::unique_ptr<ChargeLimitScene> chargeLimit_;
};

// One view with one fixture, rendered at `scale` pixels per point, in both appearances unless
// its window keeps one of its own (`fixedAppearance`: the popover is always dark).
struct GalleryEntry {
    std::string name;
    std::string description;
    double scale = 2;
    std::function<std::unique_ptr<QWidget>(GalleryWorkspace&)> make;
    std::optional<Appearance> fixedAppearance = std::nullopt;
};

// The appearances `entry` is rendered in: light and dark, or its fixed one.
std::vector<Appearance> galleryAppearances(const GalleryEntry& entry);

// Every entry, in the order the gallery lists them. Add a view's fixtures here.
const std::vector<GalleryEntry>& galleryEntries();
const GalleryEntry* findGalleryEntry(std::string_view name);

// The entry drawn in `appearance` (its fixed one, when it has one) on its window background, as a
// person would see it. Needs a QApplication (the offscreen platform serves).
QImage renderGalleryEntry(const GalleryEntry& entry, Appearance appearance);

// "<name>-light.png" or "<name>-dark.png".
std::string galleryFileName(const GalleryEntry& entry, Appearance appearance);

}  // namespace pelmox::gallery
