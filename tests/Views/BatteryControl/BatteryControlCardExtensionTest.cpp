// The strip as a widget: coming on screen loads the helper's limit into the gauge, leaving it
// sends a limit still waiting, the compact form leaves out the banner and the error row, outside
// text stays plain, and every text follows the type size.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Services/HelperClient/FakeHelper.h"
#include "Support/QtTestApplication.h"
#include "Views/BatteryControl/BatteryControlCardExtension.h"
#include "Views/BatteryControl/BatteryControlModeBanner.h"
#include "Views/BatteryControl/BatteryControlNoticeRow.h"
#include "Views/BatteryControl/ChargeLimitGauge.h"
#include "Views/Shared/HostEnvironment.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

class BatteryControlCardExtensionTest : public ::testing::Test {
protected:
    BatteryControlCardExtensionTest() {
        test::qtApplication();
        HelperState state = test::FakeHelper::defaultState();
        state.chargeLimit = 70;
        helperState.set(state);
    }

    std::unique_ptr<BatteryControlCardExtension> make(bool compact) {
        BatteryControlStripController::Sources sources;
        sources.clock = clock;
        sources.mainQueue = queue;
        sources.helper.state = &helperState;
        sources.helper.controlProxy = [this] { return std::optional(HelperProxy(link, {})); };
        sources.helper.refreshNow = [] {};
        auto strip = std::make_unique<BatteryControlCardExtension>(std::move(sources), [this] { ++commits; });
        BatteryControlStripInputs inputs;
        inputs.currentCapacity = 64;
        inputs.macOSPercent = 64;
        inputs.currentDrawW = 9;
        inputs.externalConnected = true;
        inputs.maxCapacityMah = 5000;
        inputs.isCompact = compact;
        strip->setInputs(inputs);
        strip->setAttribute(Qt::WA_DontShowOnScreen);
        strip->resize(380, strip->heightForWidth(380) > 0 ? strip->heightForWidth(380) : strip->sizeHint().height());
        return strip;
    }

    std::vector<int> writes() const {
        std::vector<int> limits;
        for (const HelperRequest& request : helper.requests) {
            if (request.method == HelperMethod::setChargeLimit) limits.push_back(request.percent);
        }
        return limits;
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> queue = std::make_shared<PumpedMainQueue>();
    test::FakeHelper helper{clock};
    std::shared_ptr<HelperLink> link = helper.makeLink();
    Published<std::optional<HelperState>> helperState;
    int commits = 0;
};

TEST_F(BatteryControlCardExtensionTest, ComingOnScreenLoadsTheLimitAndLeavingSendsOneWaiting) {
    auto strip = make(false);
    EXPECT_FALSE(strip->gauge()->isReady()) << "inert until on screen with the helper's state";
    strip->show();
    EXPECT_TRUE(strip->gauge()->isReady());
    EXPECT_EQ(strip->gauge()->limit(), 70);
    EXPECT_EQ(strip->ceilingLabel()->text(), QStringLiteral("Charge ceiling · 3500 mAh"));

    strip->gauge()->adjust(+1);
    EXPECT_EQ(strip->controller().state().sliderValue, 71);
    EXPECT_EQ(strip->ceilingLabel()->text(), QStringLiteral("Charge ceiling · 3550 mAh")) << "follows before sending";
    clock->advance(300ms);
    queue->pump();
    strip->hide();
    EXPECT_EQ(writes(), std::vector<int>{71});
    EXPECT_EQ(commits, 1);
    clock->advance(1s);
    queue->pump();
    EXPECT_EQ(writes(), std::vector<int>{71});
}

TEST_F(BatteryControlCardExtensionTest, TheCompactStripHasNeitherBannerNorErrorRow) {
    for (bool compact : {false, true}) {
        auto strip = make(compact);
        strip->show();
        strip->controller().showTransientCardError("<b>helper</b> said no");
        EXPECT_EQ(strip->modeBanner()->isVisible(), !compact);
        EXPECT_EQ(strip->errorRow()->isVisible(), !compact);
        EXPECT_FALSE(strip->actionRow()->isVisible()) << "no buttons in it yet";
        if (!compact) {
            EXPECT_EQ(strip->modeBanner()->mode().kind, BatteryControlMode::Kind::charging);
            EXPECT_EQ(strip->modeBanner()->accessibleName(), QStringLiteral("Charging"));
            EXPECT_EQ(strip->modeBanner()->accessibleDescription(), QStringLiteral("to 70% · now 64%"));
            EXPECT_EQ(strip->errorRow()->label()->textFormat(), Qt::PlainText);
            EXPECT_EQ(strip->errorRow()->label()->text(), QStringLiteral("<b>helper</b> said no"));
        }
        strip->hide();
        EXPECT_FALSE(strip->errorRow()->isVisible());
    }
}

TEST_F(BatteryControlCardExtensionTest, TheBannerWrapsItsDetailRatherThanCuttingIt) {
    auto strip = make(false);
    strip->show();
    BatteryControlModeBanner& banner = *strip->modeBanner();
    banner.setMode({BatteryControlMode::Kind::supplementing, "trying to charge to 80% · battery 5W out · now 70%"});
    const int oneLine = banner.heightForWidth(2000);
    EXPECT_GT(banner.heightForWidth(220), oneLine);
    EXPECT_LE(banner.minimumSizeHint().width(), 220);
}

TEST_F(BatteryControlCardExtensionTest, TextsFollowTheTypeSize) {
    QWidget window;
    HostEnvironment environment(window);
    auto strip = make(false);
    strip->setParent(&window);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    const int before = strip->ceilingLabel()->font().pixelSize();
    const int bannerBefore = strip->modeBanner()->heightForWidth(380);
    environment.setDynamicTypeSize(DynamicTypeSize::xxxLarge);
    QCoreApplication::processEvents();
    EXPECT_GT(strip->ceilingLabel()->font().pixelSize(), before);
    EXPECT_GT(strip->modeBanner()->heightForWidth(380), bannerBefore);
}

}  // namespace
}  // namespace pelmox
