// The battery-control block in the settings panel over the helper manager on a virtual clock:
// the switch's road to approval, and the permission sheet a conflicting tool raises.

#include <QSlider>
#include <QTest>

#include "Support/HelperManagerFixture.h"
#include "Support/QtTestApplication.h"
#include "ViewModels/Settings/BatteryControlSettingsController.h"
#include "Views/Shared/BatteryControl/HelperPermissionSheet.h"
#include "Views/Settings/BatteryControlSettingsView.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox::test {
namespace {

// Puts a whole settings panel on top of the helper manager fixture and picks out its
// battery-control block. Tests set the fixture's service status or conflicts, click the switch,
// and wait with settle() for the manager's work to reach the widgets.
class BatteryControlSettingsViewTest : public HelperManagerTest {
protected:
    // The order matters: the manager must exist before it is handed to the services, and the
    // services must be filled before the panel is built from them. Posted events run before the
    // lookup so the block is in place.
    void SetUp() override {
        qtApplication();
        makeManager();
        services->helper = manager;
        services->clock = clock;
        services->mainQueue = queue;
        services->batteryControlAvailable = [] { return true; };
        view = std::make_unique<SettingsView>(
            SettingsView::Inputs{settings, nullptr, notifications, services, queue}, std::nullopt, [] {});
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(440, 900);
        view->show();
        processPostedEvents();
        pane = dynamic_cast<BatteryControlSettingsView*>(view->findChild<QWidget*>(QStringLiteral("BatteryControlSettings")));
    }
    // The panel goes first because it works on the services, then events it left behind are run,
    // and the services let go of the manager before the base fixture takes itself down.
    void TearDown() override {
        view.reset();
        processPostedEvents();
        services->helper.reset();
        HelperManagerTest::TearDown();
    }
    // Posted Qt events are delivered before each test of the condition, so it sees widgets already
    // updated. Returns whether the condition was reached, which callers must assert.
    bool settle(const std::function<bool()>& condition) {
        const bool held = runUntil([&] {
            processPostedEvents();
            return condition();
        });
        processPostedEvents();
        return held;
    }

    std::shared_ptr<SettingsPanelServices> services = std::make_shared<SettingsPanelServices>();
    std::unique_ptr<SettingsView> view;
    // Owned by the panel, and null when the block was not built; each test asserts it before use.
    BatteryControlSettingsView* pane = nullptr;
};

TEST_F(BatteryControlSettingsViewTest, TurningTheSwitchOnShowsApprovalAndTheTuningRows) {
    ASSERT_TRUE(pane) << "shown where battery control is available";
    // Visibility is asked relative to the block, so the answer does not depend on whether the
    // window itself is on a screen.
    EXPECT_FALSE(pane->tuning()->isVisibleTo(pane));
    EXPECT_EQ(pane->statusLabel()->text().toStdString(), BatteryControlSettingsController::disabledText);
    // Set ahead of the click, because the click starts the registration that ends in this status.
    service.statusAfterRegister = HelperServiceStatus::requiresApproval;
    QTest::mouseClick(pane->enableSwitch(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return !pane->model().isWorking(); }));
    EXPECT_TRUE(pane->enableSwitch()->isChecked());
    EXPECT_TRUE(pane->tuning()->isVisibleTo(pane));
    EXPECT_EQ(pane->statusLabel()->text().toStdString(), BatteryControlSettingsController::awaitingApprovalText);
    EXPECT_TRUE(settings.settings.get().batteryControlEnabled);

    pane->heatThresholdSlider()->setValue(41);
    // Moving the slider stores the threshold without any wait, so 41 is read straight after.
    EXPECT_EQ(settings.settings.get().heatProtectionThresholdC, 41);
}

TEST_F(BatteryControlSettingsViewTest, AConflictingToolRaisesThePermissionSheetAndCancelClosesIt) {
    ASSERT_TRUE(pane);
    conflicts = ConflictReport{true, true, false, false};
    QTest::mouseClick(pane->enableSwitch(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return pane->permissionSheet() != nullptr; }));
    HelperPermissionSheet* sheet = pane->permissionSheet();
    EXPECT_EQ(sheet->primaryButton()->text(), QStringLiteral("Open AlDente"));
    EXPECT_FALSE(pane->bannerLabel()->isVisibleTo(pane)) << "a sheet, not a banner";
    // The click does not count as enabling while the conflict stands: the switch is back off and
    // the stored setting is untouched.
    EXPECT_FALSE(pane->enableSwitch()->isChecked());
    EXPECT_FALSE(settings.settings.get().batteryControlEnabled);
    QTest::keyClick(sheet, Qt::Key_Escape);
    processPostedEvents();
    EXPECT_FALSE(pane->permissionSheet());
    // Closing has to clear the model's payload along with the sheet.
    EXPECT_FALSE(pane->model().permissionPayload());
}

}  // namespace
}  // namespace pelmox::test
