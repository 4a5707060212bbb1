#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>

#include "App/Qt/DashboardStandIn.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/QtTestApplication.h"
#include "Support/TempDir.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

class DashboardStandInTest : public ::testing::Test {
protected:
    DashboardStandInTest() {
        test::qtApplication();
        PowerViewModel::Environment environment;
        environment.mainQueue = mainQueue;
        viewModel = std::make_unique<PowerViewModel>(settings, std::move(environment));
        window = std::make_unique<DashboardStandIn>(*viewModel, settings);
        // The window passes through Qt's show and close handling without appearing on the screen,
        // so the tests can run unseen.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->onVisibilityChanged = [this](bool shown) { changes.push_back(shown); };
    }

    // The window holds on to the view model and the settings, so it is declared after them and
    // destroyed before them.
    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::unique_ptr<PowerViewModel> viewModel;
    std::unique_ptr<DashboardStandIn> window;
    std::vector<bool> changes;
};

TEST_F(DashboardStandInTest, AWindowInTheTaskListThatOpensAndClosesLikeTheDashboard) {
    EXPECT_FALSE(window->isWindowVisible());
    EXPECT_EQ(window->windowTitle(), "Pelmox");
    EXPECT_EQ(window->windowType(), Qt::Window) << "a plain window, listed in the task list";
    window->showWindow();
    EXPECT_TRUE(window->isWindowVisible());
    EXPECT_TRUE(window->isWindowOnScreen());
    EXPECT_FALSE(window->findChild<QWidget*>(QStringLiteral("StandInQuit"))->hasFocus())
        << "a stray key press quits nothing";
    window->close();
    EXPECT_FALSE(window->isWindowVisible());
    // The whole list is compared, so a missing, repeated or swapped report fails the test.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(DashboardStandInTest, ShowsTheBatteryStatusAtTheTextScale) {
    DisplayState state = DisplayState::loading();
    state.batteryPercent = "64%";
    state.phaseLabel = "Charging";
    state.wattageText = "+13W";
    viewModel->displayState.set(state);
    // The new state reaches the label through the event loop, so the text is read only after this
    // turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->statusText(), "64%, Charging at +13W");

    auto* status = window->findChild<TokenLabel*>(QStringLiteral("StandInStatus"));
    // The size is taken before the scale changes, so the test asks only for growth and doesn't
    // depend on a particular pixel size.
    const int standard = status->font().pixelSize();
    settings.settings.modify([](PelmoxSettings& record) { record.textScale = TextScale::xxl; });
    QCoreApplication::processEvents();
    EXPECT_GT(status->font().pixelSize(), standard);
}

}  // namespace
}  // namespace pelmox
