#pragma once

#include <functional>
#include <memory>

#include "Models/Devices/MacModel.h"
#include "Views/Shared/SettingsPanelFactory.h"

class QWidget;

namespace pelmox {

class AdvancedBatteryControlCardController;
class Alerts;
class BackgroundExecutor;
class BatteryControlStrip;
class ChargeGateReaderObservable;
class ChargeLimitConflictDetector;
class ChargeLimitCardController;
class ChargeLimitInferrer;
class DashboardCardBodies;
class Clock;
class MacOSBatteryHealthProvider;
class DevMode;
class MainQueue;
class NotificationCenter;
class PowerViewModel;
class SandboxConfig;
class LiveSettings;
struct SettingsPanelServices;
class TooltipState;
struct DashboardEnvironment;

// The picture at the top of the dashboard, made once per window with the window's environment.
using DashboardHeroFactory = std::function<QWidget*(const DashboardEnvironment&)>;

// The application's shared objects the dashboard reads besides the view model. Any may be null
// where the application has none (tests); the dashboard then uses the stated stand-in. The three
// battery-control objects are handed on to the cards unread.
struct DashboardServices {
    std::shared_ptr<ChargeGateReaderObservable> chargeGateReader;
    std::shared_ptr<ChargeLimitInferrer> chargeLimitInferrer;
    std::shared_ptr<ChargeLimitConflictDetector> chargeLimitConflictDetector;
    std::shared_ptr<SandboxConfig> sandbox;
    // Where results come back; null: the Qt event loop.
    std::shared_ptr<MainQueue> mainQueue;
    // Where store reads run; null: inline (tests).
    std::shared_ptr<BackgroundExecutor> background;
    // Drives the energy refresh; null: the system clock.
    std::shared_ptr<Clock> clock;
    // The hero; empty: none yet (the cards start at the top).
    DashboardHeroFactory makeHero;
    // Asks before a card body's write (the battery-health card's new battery); null: the write is
    // not offered an answer and does nothing.
    Alerts* alerts = nullptr;
    // The health figure of the system's battery settings; null: the reading's own.
    std::shared_ptr<MacOSBatteryHealthProvider> macHealth;
    // The detected Mac (its typical maximum load); empty: unknown.
    std::function<MacModel()> macModel;
    // Seconds since boot for the time-estimate rows, read at each evaluation; empty: the
    // system's (systemUptimeSeconds).
    std::function<double()> systemUptime;
    // The charge-limit card's controller, made when the card is placed; empty or null: the
    // card shows its placeholder.
    std::function<std::shared_ptr<ChargeLimitCardController>()> makeChargeLimitCardController;
    // The advanced battery-control card's controller, made when the card is placed; empty or
    // null: the card shows its placeholder.
    std::function<std::shared_ptr<AdvancedBatteryControlCardController>()> makeAdvancedBatteryControlCardController;
    // The battery-control strip the charge-limit card embeds (a BatteryControlStripFactory);
    // empty: none.
    std::function<BatteryControlStrip*(std::function<void()> onChargeLimitCommit)> makeBatteryControlStrip;
    // The cards' bodies; null: DashboardCardBodies::standard().
    std::shared_ptr<const DashboardCardBodies> cardBodies;
    // What the settings sheet's panel works with; null: none (SettingsPanelServices).
    std::shared_ptr<const SettingsPanelServices> settingsPanel;
    // The settings sheet's panel; empty: the sheet opens empty (tests).
    SettingsPanelFactory makeSettingsPanel;
};

// Everything the dashboard's content is built from. The referenced objects outlive the window.
// Main thread only.
struct DashboardEnvironment {
    PowerViewModel& viewModel;
    LiveSettings& settings;
    NotificationCenter& notifications;
    TooltipState& tooltips;
    DevMode& devMode;
    const DashboardServices& services;
};

}  // namespace pelmox
