#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Models/History/CapacityLogEntry.h"
#include "Models/History/HistoryTimeScale.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Logging/Logger.h"
#include "ViewModels/Dashboard/DashboardCardCatalogue.h"

namespace pelmox {

class BackgroundExecutor;
class DevMode;
class MainQueue;
class NotificationCenter;
class PowerViewModel;
class RepeatingTicker;
class LiveSettings;

// One card of the grid as the last build made it. The header accessory's content is fixed at
// the build: the battery card's charge range, the energy cards' window label.
struct DashboardGridItem {
    const DashboardCardDescriptor* card = nullptr;
    std::optional<ChargeRangeAccessory> chargeRange{};
    std::optional<std::string> windowChip{};

    std::string_view id() const { return card->id; }
    bool operator==(const DashboardGridItem&) const = default;
};

// How the grid takes a new order of its cards: at once, or springing to their cells as a layout
// preset's order does.
enum class CardOrderMotion { immediate, presetSpring };

// What the card list depends on besides the stored order. A reading that changes none of these
// leaves the list alone, so the list is rebuilt only when a card appears or goes, external
// power comes or goes, or the energy window changes.
struct DashboardRebuildTriggers {
    std::optional<bool> externalConnected;  // none before the first reading
    bool cellHealth = false;
    bool habitGrade = false;
    bool carbonFootprint = false;
    bool showHabitScore = true;
    bool sessionsEmpty = true;
    bool aiSeriesMissing = true;  // for the energy window
    HistoryTimeScale energyScale = HistoryTimeScale::today;
    bool operator==(const DashboardRebuildTriggers&) const = default;
};

// The dashboard's content apart from its widgets: the ordered card list and when it is
// rebuilt, the loads its cards need (history preload, capacity log, battery epoch, lifetime
// energy, and the per-app and per-agent energy every 5 s while the dashboard is visible and not
// occluded), the settings sheet, the habit details sheet and the sandbox panel's state.
//
// Main thread only; the objects in `Environment` outlive the model. The capacity log is read on
// `background` and arrives on the main queue.
class DashboardContentModel {
  public:
    static constexpr auto processEnergyRefreshInterval = std::chrono::seconds(5);

    struct Environment {
        PowerViewModel& viewModel;
        LiveSettings& settings;
        NotificationCenter& notifications;
        DevMode& devMode;
        std::shared_ptr<MainQueue> mainQueue;           // required
        std::shared_ptr<BackgroundExecutor> background;  // null: inline (tests)
        std::shared_ptr<Clock> clock;                    // of the refresh; null: the system clock
    };

    explicit DashboardContentModel(Environment environment);
    ~DashboardContentModel();
    DashboardContentModel(const DashboardContentModel&) = delete;
    DashboardContentModel& operator=(const DashboardContentModel&) = delete;

    // --- Published state, written by the model alone except through the actions below.
    Published<std::vector<DashboardGridItem>> orderedCards;
    Published<std::vector<CapacityLogEntry>> capacityLog;
    Published<bool> showSettings{false};
    // The section the next settings sheet scrolls to; kept until the next request names another.
    Published<std::optional<std::string>> pendingSettingsScrollTarget;
    Published<bool> showSandbox{false};
    // The habit card's details sheet is presented while this is set.
    Published<bool> showHabitDetails{false};

    // --- Lifecycle, as the view comes and goes.
    // The content appeared: preloads the history, loads the capacity log (then rebuilds), the
    // battery epoch and the lifetime energy.
    void appear();
    // The card grid appeared: builds the list, loads the energy of the window and starts the
    // refresh. The list follows its triggers from now on.
    void gridAppear();
    // The grid or the content went: the refresh stops; the list stops following its triggers.
    void disappear();

    // --- Actions.
    // The settings button and its shortcut: opens the sheet with the pending target as it is.
    void openSettings();
    // The sheet closed itself.
    void closeSettings();
    // A "PelmoxOpenSettings" request: a "scrollTo" naming a known settings section becomes the
    // pending target, anything else clears it; then the sheet opens.
    void handleOpenSettingsRequest(const nlohmann::json& payload);
    // The habit card asks for the details sheet; the sheet's close control and Escape end it.
    void openHabitDetails();
    void closeHabitDetails();
    // The toolbar's sandbox toggle; nothing outside developer mode.
    void toggleSandbox();
    bool sandboxToggleOffered() const;
    bool sandboxPanelShown() const;
    // The grid's own reordering replaces the list (the stored order is the reorderer's); a preset
    // replaces it with its spring.
    void setOrderedCards(std::vector<DashboardGridItem> cards, CardOrderMotion motion = CardOrderMotion::immediate);
    // The motion of the list being published now; immediate outside setOrderedCards.
    CardOrderMotion orderMotion() const { return orderMotion_; }

    // The window the 5-second refresh loads now; none while it is stopped.
    std::optional<HistoryTimeScale> refreshScale() const { return refreshScale_; }
    // How often the list was built (tests, benchmarks).
    std::uint64_t rebuildCount() const { return rebuildCount_; }
    const DashboardRebuildTriggers& currentTriggers() const { return seen_; }

  private:
    void rebuildCards();
    void reportUnusedIds(const std::vector<std::string>& order);
    void followTriggers();
    void startProcessEnergyRefresh();
    void stopProcessEnergyRefresh();
    void loadCapacityLog();
    void observe();
    void handleDashboardVisible(bool visible);
    void handleDeveloperMode(bool enabled);

    Environment environment_;
    std::unique_ptr<RepeatingTicker> processEnergyTicker_;
    std::optional<HistoryTimeScale> refreshScale_;
    // The triggers as the last publishes left them, each part updated from its own value so
    // that a reading costs no copy of the display state or the energy caches.
    DashboardRebuildTriggers seen_;
    // Set while the grid is shown: the triggers last acted on.
    std::optional<DashboardRebuildTriggers> followed_;
    std::uint64_t rebuildCount_ = 0;
    CardOrderMotion orderMotion_ = CardOrderMotion::immediate;
    // The stored order whose unused ids were last reported.
    std::vector<std::string> reportedOrder_;
    Logger log_{"com.pelmox.app", "Dashboard"};
    // Background results hold this weakly: expired means the model is gone.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    // Last: end before the rest goes.
    std::vector<Subscription> observers_;
};

}  // namespace pelmox
