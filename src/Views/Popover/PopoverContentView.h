#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Models/History/HistoryTimeScale.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Popover/PopoverSectionPlan.h"
#include "Views/Popover/PopoverEnvironment.h"
#include "Views/Popover/PopoverState.h"
#include "Views/Shared/FocusOrder.h"

class QScrollArea;
class QVBoxLayout;

namespace pelmox {

class CollapsibleSection;
class HostEnvironment;
class MainQueue;
class PopoverSectionContext;
class RefreshCoalescer;
class RepeatingTicker;
class TimeScaleSelector;

// The popover's root view. Two faces: the normal content (a scrolling list: the head blocks,
// then the collapsible sections of the section plan with alternating shading, then the carbon
// line; below it the time-scale row and the footer) and the settings panel in its place. The
// list follows the view model and the settings, refreshed once per turn of the event loop
// however many changes arrive. While the normal face is shown it keeps the per-app and
// per-agent energy loading every 5 s (only while the popover is visible), and loads the
// capacity log and the lifetime energy once.
//
// Made by the popover controller at each opening; main thread only.
class PopoverContentView final : public QWidget, public TabOrderOwner {
  public:
    static constexpr int normalWidth = 380;
    static constexpr int settingsWidth = 360;
    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 14;
    static constexpr auto processEnergyRefreshInterval = std::chrono::seconds(5);

    explicit PopoverContentView(const PopoverEnvironment& environment, QWidget* parent = nullptr);
    ~PopoverContentView() override;

    // Faces. Opening the settings while they are shown only changes the target.
    bool showsSettings() const { return showSettings_; }
    const std::optional<std::string>& settingsScrollTarget() const { return settingsScrollTarget_; }
    void openSettings(std::optional<std::string> scrollTarget);
    void closeSettings();

    // The sections shown now, as last refreshed, and their widgets.
    const PopoverSectionPlan& plan() const { return plan_; }
    CollapsibleSection* section(PopoverSection section) const;
    QWidget* carbonLine() const { return carbonLine_; }
    PopoverState& state() { return state_; }
    PopoverSectionContext& sectionContext() { return *context_; }

    // The greatest height of either face: three quarters of the screen, else 600.
    double maximumHeight() const;
    // The energy window the 5-second refresh loads now; none while it is stopped.
    std::optional<HistoryTimeScale> processEnergyRefreshScale() const { return refreshScale_; }

    // Tab and Backtab go through the controls in reading order: the list from the top, then the
    // time-scale row, then the footer.
    bool moveKeyboardFocus(bool next) override;
    const std::vector<QPointer<QWidget>>& tabStops() const;

    // Runs the pending refresh now, and the height update after it (tests).
    void refreshNow() {
        refresh();
        updateHeight();
    }

  protected:
    bool focusNextPrevChild(bool next) override;

  private:
    void showFace(bool settings);
    QWidget* makeMainContent();
    QWidget* makeSectionList(QWidget* parent);
    void requestRefresh();
    void refresh();
    void applyPlan(const PopoverSectionPlan& plan);
    CollapsibleSection* makeSection(const PlannedSection& planned);
    // The popover follows its content up to its greatest height; measured after the event loop
    // has shown what a refresh added.
    void scheduleHeightUpdate();
    void updateHeight();
    int listHeight() const;
    // The separator, the time-scale row and the footer.
    int heightBesideList() const;
    void findTabStops() const;
    void appear();
    void disappear();
    void handleSettings(const PelmoxSettings& settings);
    void handlePopoverVisible(bool visible);

    void startProcessEnergyRefresh();
    void stopProcessEnergyRefresh();
    void loadCapacityLogOnce();
    void loadCapacityLog();
    void loadLifetimeEnergyOnce();

    PopoverEnvironment environment_;
    std::shared_ptr<MainQueue> mainQueue_;
    PopoverState state_;
    std::unique_ptr<PopoverSectionContext> context_;
    HostEnvironment* host_ = nullptr;
    QVBoxLayout* faceLayout_ = nullptr;
    bool showSettings_ = false;
    std::optional<std::string> settingsScrollTarget_;
    QPointer<QWidget> mainContent_;
    QPointer<QWidget> settingsPanel_;
    QPointer<QScrollArea> scrollArea_;
    QPointer<QWidget> listBody_;
    QVBoxLayout* sectionsLayout_ = nullptr;
    QPointer<TimeScaleSelector> timeScale_;
    std::map<PopoverSection, QPointer<CollapsibleSection>> sections_;
    QPointer<QWidget> carbonLine_;
    PopoverSectionPlan plan_;
    std::map<PopoverSection, bool> available_;
    HistoryTimeScale lastTimeScale_;
    std::optional<HistoryTimeScale> refreshScale_;
    bool heightUpdatePending_ = false;
    // Found again when next asked for after the content changed, not on every refresh.
    mutable std::vector<QPointer<QWidget>> tabStops_;
    mutable bool tabStopsStale_ = true;
    std::unique_ptr<RepeatingTicker> processEnergyTicker_;
    std::unique_ptr<RefreshCoalescer> coalescer_;
    // Background results hold this weakly: expired means the view is gone.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    // Last: end before the rest goes.
    std::vector<Subscription> observers_;
};

}  // namespace pelmox
