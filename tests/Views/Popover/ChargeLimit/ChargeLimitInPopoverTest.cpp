// The charge-limit section in the popover's content view: first in the list with its pill, built
// from the popover's services, its buttons reaching the application; the pill watching the gate
// while the section is folded.

#include <gtest/gtest.h>

#include <QTest>

#include "ChargeLimitScene.h"
#include "Support/QtTestApplication.h"
#include "Support/ViewModelFixture.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Popover/ChargeLimitSectionView.h"
#include "Views/Popover/ChargeLimitStatusPillView.h"
#include "Views/Popover/PopoverContentView.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/CollapsibleSection.h"

namespace pelmox {
namespace {

// Builds the whole popover content view over a hand-driven gate reader and a manually pumped
// queue, then checks the charge-limit section from the outside. Power readings enter through
// viewModel->currentState and gate states through gateReading->subject, and the result is read
// back from the pill's text and colour. The fixture fills services before any view exists, so a
// test that changes a service or the folded sections does so before calling makeView(). Showing,
// hiding and destroying the view is what takes and returns the gate activation that
// gateReading->active reports.
template <typename T>
T* findWidget(const QWidget& root) {
    // The search is recursive and leaves out root itself. The dynamic_cast works for a T without
    // Q_OBJECT, and the result is null when nothing matches.
    for (QWidget* child : root.findChildren<QWidget*>()) {
        if (auto* found = dynamic_cast<T*>(child)) return found;
    }
    return nullptr;
}

class ChargeLimitInPopoverTest : public test::ViewModelFixture {
  protected:
    ChargeLimitInPopoverTest() {
        test::qtApplication();
        services.mainQueue = mainQueue;
        services.clock = clock;
        services.chargeGateReader = gate;
        services.batteryControlAvailable = [] { return true; };
        services.openBatterySettings = [this] {
            ++batterySettingsOpened;
            return true;
        };
        // Unfolds the section by default; a test that wants it folded inserts the key again before
        // makeView().
        settings.settings.modify([](PelmoxSettings& record) { record.collapsedSections.erase("chargeLimit"); });
    }

    ~ChargeLimitInPopoverTest() override {
        // The view goes while the services, tips and settings it was built over still exist, and
        // the events its teardown posted are run before those members are destroyed.
        view.reset();
        test::processPostedEvents();
    }

    PopoverContentView& makeView() {
        view = std::make_unique<PopoverContentView>(
            PopoverEnvironment{*viewModel, settings, notifications, tips, services, deps});
        // Lets show() deliver its show events, on which the gate activation depends, without a
        // window appearing on the screen.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        return *view;
    }

    // Must stay declared before gate, whose initialiser uses it.
    std::shared_ptr<gallery::ManualGateReading> gateReading = std::make_shared<gallery::ManualGateReading>();
    std::shared_ptr<ChargeGateReaderObservable> gate = ChargeGateReaderObservable::create(gateReading, mainQueue);
    TooltipState tips;
    PopoverServices services;
    std::shared_ptr<PopoverDeps> deps = std::make_shared<PopoverDeps>();
    std::unique_ptr<PopoverContentView> view;
    int batterySettingsOpened = 0;
};

TEST_F(ChargeLimitInPopoverTest, TheSectionLeadsTheListWithItsPillAndReachesTheApplication) {
    makeView();
    ASSERT_FALSE(view->plan().sections.empty());
    EXPECT_EQ(view->plan().sections.front().title, std::string("Charge Limit"));
    CollapsibleSection* section = view->section(PopoverSection::chargeLimit);
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->presenter().zebra());
    auto* pill = findWidget<ChargeLimitStatusPillView>(*section);
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->text(), QStringLiteral("On Battery")) << "no reading yet";

    auto* content = dynamic_cast<ChargeLimitSectionView*>(section->content());
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(gateReading->active) << "the shown section watches the gate";
    EXPECT_EQ(content->shownLayout(), ChargeLimitLayout::systemLimit);

    int setUpRequests = 0;
    auto observer = notifications.addObserver(pelmoxLaunchBatteryControlSetup,
                                              [&](const Notification&) { ++setUpRequests; });
    // The two buttons leave by different routes: set-up posts a notification, while battery
    // settings calls the openBatterySettings callback in services.
    QTest::mouseClick(content->setUpButton(), Qt::LeftButton);
    QTest::mouseClick(content->batterySettingsButton(), Qt::LeftButton);
    EXPECT_EQ(setUpRequests, 1);
    EXPECT_EQ(batterySettingsOpened, 1);

    // A reading on the adapter with the gate open reaches the pill.
    viewModel->currentState.set([] {
        // While externalConnected is false the pill says "On Battery" whatever the gate reports,
        // so the adapter has to be set as well.
        PowerState state = reading(at(0), 12);
        state.externalConnected = true;
        return state;
    }());
    gateReading->subject.send(ChargeGateState::charging);
    mainQueue->pump();
    EXPECT_EQ(pill->text(), QStringLiteral("Charging")) << "12 W agrees with the open gate: no handshake";
    EXPECT_EQ(pill->pill().color, ThemeColors::blue());

    view.reset();
    EXPECT_FALSE(gateReading->active) << "closing the popover gives the activation back";
}

// Sections start folded: the header's pill alone has the gate read while the popover is open,
// so it tells the gate's state rather than "—".
TEST_F(ChargeLimitInPopoverTest, AFoldedSectionsPillHasTheGateReadWhileThePopoverIsOpen) {
    // Undoes the constructor's unfolding before the view is built, so the section has no content
    // and only the pill can ask for the gate.
    settings.settings.modify([](PelmoxSettings& record) { record.collapsedSections.insert("chargeLimit"); });
    viewModel->currentState.set([] {
        PowerState state = reading(at(0), 0);
        state.externalConnected = true;
        return state;
    }());
    makeView();
    CollapsibleSection* section = view->section(PopoverSection::chargeLimit);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->content(), nullptr) << "folded";
    EXPECT_TRUE(gateReading->active);
    auto* pill = findWidget<ChargeLimitStatusPillView>(*section);
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->text(), QStringLiteral("—")) << "no answer from the gate yet";
    // With the gate paused and no limit known there is no percentage to name, hence "On Hold" and
    // not "Limited at …".
    gateReading->subject.send(ChargeGateState::paused);
    mainQueue->pump();
    EXPECT_EQ(pill->text(), QStringLiteral("On Hold"));

    // Hiding keeps the view alive, so the activation must be returned here, taken again on show()
    // and returned once more on destruction.
    view->hide();
    EXPECT_FALSE(gateReading->active) << "a closed popover shows no gate";
    view->show();
    EXPECT_TRUE(gateReading->active);
    view.reset();
    EXPECT_FALSE(gateReading->active);
}

TEST_F(ChargeLimitInPopoverTest, WithoutAChargeGateReaderTheSectionIsLeftOut) {
    // Dropped before the view is built; section() then answers null instead of giving an empty
    // section.
    services.chargeGateReader.reset();
    makeView();
    EXPECT_EQ(view->section(PopoverSection::chargeLimit), nullptr);
}

}  // namespace
}  // namespace pelmox
