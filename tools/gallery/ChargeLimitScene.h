#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Models/Power/PowerState.h"
#include "Platform/Concurrency/CurrentValueSubject.h"
#include "Platform/Concurrency/MainThreadAwait.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Desktop/AppLocator.h"
#include "Platform/Desktop/UrlOpener.h"
#include "Services/ChargeLimit/ChargeGateReaderObservable.h"
#include "ViewModels/BatteryControl/ChargeLimitCardController.h"
#include "ViewModels/Popover/ChargeLimitSectionController.h"
#include "Views/Shared/BatteryControl/BatteryControlStrip.h"

namespace pelmox {
class SettingsManager;
}  // namespace pelmox

namespace pelmox::gallery {

// A charge gate set by hand that counts how often it was switched on and off.
class ManualGateReading final : public ChargeGateReading {
  public:
    ValuePublisher<ChargeGateState> statePublisher() const override { return subject.publisher(); }
    void setActive(bool active) override {
        this->active = active;
        ++(active ? activations : deactivations);
    }

    CurrentValueSubject<ChargeGateState> subject{ChargeGateState::unknown};
    bool active = false;
    int activations = 0;
    int deactivations = 0;
};

// A battery-control strip that records what its charge-limit view hands it and keeps the commit
// callback it was made with.
class RecordingStrip final : public BatteryControlStrip {
  public:
    explicit RecordingStrip(std::function<void()> onCommit) : onCommit(std::move(onCommit)) {}
    void setInputs(const BatteryControlStripInputs& inputs) override { last = inputs; }

    std::function<void()> onCommit;
    BatteryControlStripInputs last;
};

// The workspace's URL handling: records every URL, opens all but those starting with a refused
// prefix.
class RecordingUrlOpener final : public UrlOpener {
  public:
    bool open(const std::string& url) override;

    std::vector<std::string> opened;
    std::vector<std::string> refusedPrefixes;
};

// Installed applications by bundle identifier.
class FixedAppLocator final : public AppLocator {
  public:
    std::optional<std::string> applicationLocation(std::string_view bundleID) const override;
    bool fileExists(const std::string&) const override { return false; }

    std::map<std::string, std::string, std::less<>> applications;
};

// Everything the charge-limit section and card read, held by hand on a virtual clock and a pumped main
// queue: for the gallery's pictures and the section's tests.
class ChargeLimitScene {
  public:
    explicit ChargeLimitScene(SettingsManager& settings);

    // A reading on the adapter (or on battery) at `percent` with `watts` into the battery.
    static PowerState reading(bool external, double percent, double watts);

    ChargeLimitFeed::Sources feedSources();
    std::shared_ptr<ChargeLimitSectionController> makeController();
    std::shared_ptr<ChargeLimitCardController> makeCardController();

    // Through the observable, as the reader's values arrive: posted, then run.
    void setGate(ChargeGateState state);
    void setLimit(std::optional<int> percent);
    // On the adapter at 80 % with `watts` into the battery, the gate and the system's limit.
    void onAdapter(double watts, ChargeGateState gate, std::optional<int> limit);
    void approveHelperBefore(bool approved);
    // From now on each recovery waits until it is completed by hand: heldRecoveries[i].complete().
    void holdRecoveries();
    // Runs the main queue dry.
    void pump();
    void advance(Duration delta);

    SettingsManager& settings;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> queue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<ManualGateReading> gateReading = std::make_shared<ManualGateReading>();
    std::shared_ptr<ChargeGateReaderObservable> gate = ChargeGateReaderObservable::create(gateReading, queue);
    Published<std::optional<PowerState>> power;
    CurrentValueSubject<InferredLimit> limit{InferredLimit::unknown()};
    Published<HelperStatus> status{HelperStatus::disabled()};
    Published<bool> helperOutdated{false};
    Published<StaleHelperPhase> stalePhase{StaleHelperPhase::none};
    Published<std::optional<std::int64_t>> systemHealth;
    ChargeLimitAvailability availability = ChargeLimitAvailability::native;
    bool batteryControlAvailable = true;
    // The helper manager's repair; by default it ends at once with the opened-settings sentence.
    std::function<Task<std::optional<std::string>>()> recover;
    std::vector<OneShot<std::optional<std::string>>> heldRecoveries;
    int healthRefreshes = 0;
    int batterySettingsOpened = 0;
    bool batterySettingsOpen = true;
    // The card's own sources.
    CurrentValueSubject<ConflictReport> conflicts{ConflictReport{}};
    std::shared_ptr<RecordingUrlOpener> urls = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<FixedAppLocator> applications = std::make_shared<FixedAppLocator>();
    int chargeToFullRequests = 0;
    bool chargeToFullOpens = true;
    NotificationCenter notifications;
};

}  // namespace pelmox::gallery
