#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Models/Devices/BluetoothDevice.h"
#include "Models/Devices/ChargeControlAvailability.h"
#include "Models/Devices/MacModel.h"
#include "Platform/Concurrency/Clock.h"
#include "ViewModels/Popover/PopoverDeps.h"
#include "Views/Shared/SettingsPanelFactory.h"

namespace pelmox {

class AppLocator;
class BackgroundExecutor;
class BatteryControlStrip;
class ChargeGateReaderObservable;
class ChargeLimitConflictDetector;
class ChargeLimitInferrer;
class HelperManager;
class MacOSBatteryHealthProvider;
class MainQueue;
class NotificationCenter;
class PowerViewModel;
class SandboxConfig;
class ScreenInfo;
class LiveSettings;
struct SettingsPanelServices;
class TooltipState;
class UrlOpener;

// The application's shared objects the popover's content reads besides the view model. Any may
// be null where the application has none (tests); the content then leaves out what needs it or
// uses the stated stand-in.
struct PopoverServices {
    std::shared_ptr<ChargeGateReaderObservable> chargeGateReader;
    std::shared_ptr<ChargeLimitInferrer> chargeLimitInferrer;
    std::shared_ptr<ChargeLimitConflictDetector> chargeLimitConflictDetector;
    std::shared_ptr<HelperManager> helperManager;
    std::shared_ptr<MacOSBatteryHealthProvider> macHealth;
    std::shared_ptr<SandboxConfig> sandbox;
    // Where results come back and where refreshes are coalesced; null: the Qt event loop.
    std::shared_ptr<MainQueue> mainQueue;
    // Where store reads run; null: inline (tests).
    std::shared_ptr<BackgroundExecutor> background;
    // The main screen, for the popover's height; null: no screen.
    std::shared_ptr<ScreenInfo> screen;
    // Drives the energy refresh timer and the energy charts' clock; null: the system clock.
    std::shared_ptr<Clock> clock;
    // Describes the application behind a process for the energy bars' tips (may block; called
    // off the main thread); empty: no tips.
    std::function<std::string(std::string_view processName)> describeProcess;
    // The detected model of this Mac (never a simulated one); empty: unknown.
    std::function<MacModel()> macModel;
    // Battery levels of Bluetooth accessories by normalised name; empty: none.
    std::function<BatteryByName()> bluetoothBatteries;
    // Whether the system's own charge limit exists here; empty: it does.
    std::function<ChargeLimitAvailability()> chargeLimitAvailability;
    // Whether this Mac can run the application's own battery control; empty: it cannot.
    std::function<bool()> batteryControlAvailable;
    // Opens the Battery pane of System Settings; whether it opened. Empty: nothing opens.
    std::function<bool()> openBatterySettings;
    // The workspace for the charge-limit card: URLs and installed applications; null: nothing
    // opens, nothing is found.
    std::shared_ptr<UrlOpener> urls;
    std::shared_ptr<const AppLocator> applications;
    // The system's charge-to-full-now, falling back to Battery settings; whether either opened
    // (true at once, opening nothing, while the sandbox stands in). Empty: nothing opens.
    std::function<bool()> chargeToFullNow;
    // The battery-control strip for the charge-limit section, calling its argument just before
    // it sends a new limit; empty while the application has none (the section shows no strip).
    std::function<BatteryControlStrip*(std::function<void()> onChargeLimitCommit)> makeBatteryControlStrip;
    // What the settings panel works with; null: none (SettingsPanelServices).
    std::shared_ptr<const SettingsPanelServices> settingsPanel;
    // The settings face's panel; empty: the face is empty (tests).
    SettingsPanelFactory makeSettingsPanel;
};

// Everything the popover's content is built from: the view model, the settings, where it posts
// its notifications, the tips of the application and the shared services. The referenced
// objects outlive the content. Main thread only.
struct PopoverEnvironment {
    PowerViewModel& viewModel;
    LiveSettings& settings;
    NotificationCenter& notifications;
    TooltipState& tooltips;
    const PopoverServices& services;
    // Shared with the popover controller: renewed at every opening.
    std::shared_ptr<PopoverDeps> deps;
};

}  // namespace pelmox
