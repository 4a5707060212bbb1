#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "Platform/Desktop/ScreenInfo.h"
#include "Support/HeldExecutor.h"
#include "Support/QtTestApplication.h"
#include "Support/ViewModelFixture.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Popover/PopoverContentView.h"
#include "Views/Settings/SettingsView.h"

namespace pelmox {

// The first widget of type T under `root` (these widgets have no meta-object of their own).
template <typename T>
T* findWidget(const QWidget& root) {
    for (QWidget* child : root.findChildren<QWidget*>()) {
        if (auto* found = dynamic_cast<T*>(child)) return found;
    }
    return nullptr;
}

using test::HeldExecutor;

// The popover's content on the fixture's view model (virtual clock, pumped main queue, store
// reads held), on a screen whose visible frame is 1000 points high.
class PopoverContentViewTest : public test::ViewModelFixture {
  protected:
    PopoverContentViewTest() {
        test::qtApplication();
        services.mainQueue = mainQueue;
        services.clock = clock;
        services.background = background;
        services.screen = std::make_shared<FixedScreenInfo>(1000.0);
        visibility = notifications.addObserver(pelmoxPopoverSettingsVisibilityChanged,
                                               [this](const Notification& note) {
                                                   visibilityPosts.push_back(note.payload);
                                               });
    }

    ~PopoverContentViewTest() override {
        view.reset();
        test::processPostedEvents();
    }

    PopoverContentView& makeView() {
        view = std::make_unique<PopoverContentView>(PopoverEnvironment{
            *viewModel, settings, notifications, tips, services, deps});
        return *view;
    }

    std::vector<std::string> sectionTitles() const {
        std::vector<std::string> titles;
        for (const auto& section : view->plan().sections) titles.emplace_back(section.title);
        return titles;
    }

    // Pumps until the main queue has nothing left for a moment (the timer's ticks arrive from
    // its own thread).
    void pumpTicks() {
        while (mainQueue->waitForWork(std::chrono::milliseconds(50))) mainQueue->pump();
    }

    TooltipState tips;
    std::shared_ptr<HeldExecutor> background = std::make_shared<HeldExecutor>();
    PopoverServices services{.makeSettingsPanel = SettingsView::factory()};
    std::shared_ptr<PopoverDeps> deps = std::make_shared<PopoverDeps>();
    std::unique_ptr<PopoverContentView> view;
    std::vector<nlohmann::json> visibilityPosts;
    Subscription visibility;
};

}  // namespace pelmox
