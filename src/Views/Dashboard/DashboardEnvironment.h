#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace pelmox {

class BackgroundExecutor;
class ChargeGateReaderObservable;
class ChargeLimitConflictDetector;
class ChargeLimitInferrer;
class DashboardCardBodies;
class Clock;
class DevMode;
class MainQueue;
class NotificationCenter;
class PowerViewModel;
class SandboxConfig;
class SettingsManager;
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
    // The cards' bodies; null: DashboardCardBodies::standard().
    std::shared_ptr<const DashboardCardBodies> cardBodies;
};

// Everything the dashboard's content is built from. The referenced objects outlive the window.
// Main thread only.
struct DashboardEnvironment {
    PowerViewModel& viewModel;
    SettingsManager& settings;
    NotificationCenter& notifications;
    TooltipState& tooltips;
    DevMode& devMode;
    const DashboardServices& services;
};

}  // namespace pelmox
