/*
 * Gives dashboard tests a real window over the view model fixture's data. A test first adjusts
 * services, settings or the display state, then calls makeWindow, and after that reaches the
 * widgets through content() and grid(), which dereference the window and so must not be called
 * earlier.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Models/Settings/DevMode.h"
#include "Models/Settings/SandboxConfig.h"
#include "Support/QtTestApplication.h"
#include "Support/ViewModelFixture.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Dashboard/DashboardCardView.h"
#include "Views/Dashboard/DashboardEnvironment.h"
#include "Views/Dashboard/DashboardGridView.h"
#include "Views/Dashboard/DashboardWindow.h"
#include "Views/Dashboard/DashboardContentView.h"
#include "Views/Settings/SettingsView.h"

namespace pelmox::test {

// The dashboard's window on the fixture's view model, shown off screen.
class DashboardViewFixture : public ViewModelFixture {
  protected:
    DashboardViewFixture() {
        qtApplication();
        services.mainQueue = mainQueue;
        services.clock = clock;
        services.sandbox = sandbox;
    }

    // The window goes while the state it refers to is still alive, and the posted events run now
    // so that deferred work does not reach into a destroyed fixture.
    ~DashboardViewFixture() override {
        window.reset();
        processPostedEvents();
    }

    DashboardWindow& makeWindow() {
        window = std::make_unique<DashboardWindow>(environment());
        // With this attribute show() still lays the widgets out and makes them count as visible,
        // but nothing appears on the desktop.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(1100, 1600);
        window->show();
        processPostedEvents();
        return *window;
    }

    DashboardEnvironment environment() { return {*viewModel, settings, notifications, tips, devMode, services}; }
    DashboardContentView& content() { return window->content(); }
    DashboardGridView& grid() { return content().grid(); }

    std::vector<std::string> shownIds() {
        std::vector<std::string> ids;
        for (const DashboardCardView* card : grid().cards()) ids.push_back(card->cardId());
        return ids;
    }

    DevMode devMode{defaults};
    TooltipState tips;
    std::shared_ptr<SandboxConfig> sandbox = std::make_shared<SandboxConfig>();
    DashboardServices services{.makeSettingsPanel = SettingsView::factory()};
    std::unique_ptr<DashboardWindow> window;
};

}  // namespace pelmox::test
