/*
 * Checks how other charge-limiting tools and the system's own charge limit are detected, and which
 * battery URLs the controller tries. Fixture tests edit one simulated Mac, which the app probe,
 * the preferences and the URL opener all read. A detector evaluates when it is created, on
 * reevaluate(), and after a notification posted to `center`; that last path needs
 * mainQueue->pump() before a new report is published. ConflictReport and evaluate() are also
 * tested alone, with plain values and lambdas in place of the simulated Mac.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Desktop/WorkspaceNotifications.h"
#include "Platform/Simulated/Desktop/SimulatedAppLocator.h"
#include "Platform/Simulated/Desktop/SimulatedSystemPreferences.h"
#include "Platform/Simulated/Desktop/SimulatedUrlOpener.h"
#include "Platform/Simulated/Desktop/SimulatedWorkspace.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Services/ChargeLimit/ChargeLimitConflictDetector.h"
#include "Services/ChargeLimit/ChargeLimitController.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// The detector over the simulated Mac's workspace, as the application builds it.
class ChargeLimitConflictDetectorTest : public ::testing::Test {
protected:
    // Both probes look at the shared `mac`, so a detector that already exists can see later
    // workspace edits; the tests then trigger a new evaluation to bring its report up to date.
    std::shared_ptr<ChargeLimitConflictDetector> makeDetector() {
        return ChargeLimitConflictDetector::create(
            ChargeLimitConflictDetector::defaultProbe(std::make_shared<SimulatedAppLocator>(mac)),
            ChargeLimitConflictDetector::defaultNativeLimitProbe(preferences), mainQueue, center);
    }

    void editWorkspace(const std::function<void(SimulatedWorkspace&)>& change) {
        SimulatedWorkspaceReader(mac).update(change);
    }

    // Replaces the whole dictionary of the system limit's domain, so the limit is the only key
    // left in it. Other domains keep their preferences.
    void setSystemLimit(PropertyValue value) {
        editWorkspace([&](SimulatedWorkspace& workspace) {
            workspace.preferences[std::string(systemChargeLimitDomain)] =
                PropertyDictionary{{std::string(systemChargeLimitKey), value}};
        });
    }

    // Order matters: members are built from top to bottom and destroyed in reverse. `mac` needs
    // the directory and the clock to exist first, and the directory is removed only after `mac`
    // has been released by the fixture.
    test::TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<SimulatedMac> mac = SimulatedMac::open(dir.path(), clock);
    std::shared_ptr<SimulatedSystemPreferences> preferences = std::make_shared<SimulatedSystemPreferences>(mac);
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    NotificationCenter center;
};

// The fourth flag, the system limit, is no conflict by itself, yet it takes part in equality. That
// is what lets a change of the system limit alone be published as a new report.
TEST(ConflictReportTest, OnlyOtherToolsCountAsDetected) {
    EXPECT_FALSE((ConflictReport{false, false, false, true}.anyDetected()));
    EXPECT_TRUE((ConflictReport{false, false, true, false}.anyDetected()));
    EXPECT_NE((ConflictReport{false, false, false, true}), (ConflictReport{}));
}

TEST(ConflictEvaluateTest, ProbesTheToolsInOrderThenTheSystemLimit) {
    std::vector<std::string> asked;
    const auto report = ChargeLimitConflictDetector::evaluate(
        [&](std::string_view identifier) {
            asked.emplace_back(identifier);
            // Only the identifier that is a path gets a yes, so the two bundle identifiers count
            // as absent and the daemon's plist as present: {false, false, true, true}.
            return identifier.starts_with('/');
        },
        [&] {
            asked.emplace_back("native");
            // The report holds only a flag for the system limit, so having a value here is enough
            // to set it.
            return std::optional<int>(99);
        });
    EXPECT_EQ(asked, (std::vector<std::string>{"com.apphousekitchen.aldente-charge-limiter",
                                               "software.micropixels.BatFi",
                                               "/Library/LaunchDaemons/cc.chlc.batt.plist", "native"}));
    EXPECT_EQ(report, (ConflictReport{false, false, true, true}));
    EXPECT_TRUE(report.anyDetected()) << "batt alone is a conflict";
}

TEST_F(ChargeLimitConflictDetectorTest, SystemLimitCountsUpToNinetyNine) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        std::optional<PropertyValue> stored;
        std::optional<int> expected;
    };
    // The value is rounded before it is compared with 100: 99.4 becomes 99 and counts, while 99.5
    // becomes 100 and means no limit. Text is not converted, so "80" gives nothing, and neither
    // does NaN.
    const Row rows[] = {
        {PropertyValue(82), 82},           {PropertyValue(99.4), 99},
        {PropertyValue(99.5), std::nullopt}, {PropertyValue(100), std::nullopt},
        {PropertyValue(20.0), 20},         {PropertyValue("80"), std::nullopt},
        {PropertyValue(nan), std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        if (row.stored) {
            setSystemLimit(*row.stored);
        } else {
            // Each row writes to the same workspace, so the previous row's value must be removed
            // for the preference to be really missing.
            editWorkspace([](SimulatedWorkspace& workspace) { workspace.preferences.clear(); });
        }
        EXPECT_EQ(ChargeLimitConflictDetector::currentMacOSChargeLimit(*preferences), row.expected)
            << (row.stored ? row.stored->toJson().dump() : "missing");
    }
}

TEST_F(ChargeLimitConflictDetectorTest, ReportsInstalledToolsFromTheWorkspaceAndRealFiles) {
    auto detector = makeDetector();
    // No reevaluate() is needed for the first report; creation has already produced one, here for
    // a workspace without any of the tools.
    EXPECT_EQ(detector->report(), ConflictReport{});

    editWorkspace([](SimulatedWorkspace& workspace) {
        workspace.files.insert("/Library/LaunchDaemons/cc.chlc.batt.plist");
    });
    // Editing the workspace posts no notification, so the detector has to be told to look again.
    detector->reevaluate();
    EXPECT_EQ(detector->report(), (ConflictReport{false, false, true, false}));

    // A file probe is a real look at the file system.
    const auto locator = std::make_shared<SimulatedAppLocator>(mac);
    // One probe answers for paths in the simulated workspace and for paths on the real disk. It
    // looks again at each call: the same probe says no before the file is written and yes after.
    const auto probe = ChargeLimitConflictDetector::defaultProbe(locator);
    const auto file = dir / "present.plist";
    EXPECT_FALSE(probe(file.string()));
    std::ofstream(file) << "x";
    EXPECT_TRUE(probe(file.string()));
}

TEST_F(ChargeLimitConflictDetectorTest, WakeAndActivationProbeAgainAndPublishOnlyChanges) {
    auto detector = makeDetector();
    std::vector<ConflictReport> published;
    // The subscription is kept in a variable so that it lives for the whole test.
    auto subscription = detector->reportPublisher().subscribe([&](const ConflictReport& r) { published.push_back(r); });
    ASSERT_EQ(published.size(), 1u) << "the current report at once";

    editWorkspace([](SimulatedWorkspace& workspace) {
        workspace.applications["com.apphousekitchen.aldente-charge-limiter"] = "/Applications/AlDente.app";
    });
    center.post(ApplicationNotification::didBecomeActive);
    EXPECT_EQ(published.size(), 1u) << "handled on the main queue";
    mainQueue->pump();
    // A fatal check, because back() on an empty vector would be undefined.
    ASSERT_EQ(published.size(), 2u);
    EXPECT_TRUE(published.back().aldenteInstalled);

    center.post(WorkspaceNotification::didWake);
    mainQueue->pump();
    EXPECT_EQ(published.size(), 2u) << "nothing changed";

    setSystemLimit(PropertyValue(80));
    center.post(WorkspaceNotification::didWake);
    mainQueue->pump();
    ASSERT_EQ(published.size(), 3u) << "a change of the system limit alone is published";
    EXPECT_TRUE(published.back().nativeLimitActive);

    // Releasing the last reference must also remove the wake observer. The post and the pump that
    // follow would otherwise reach a detector that is gone.
    detector.reset();
    center.post(WorkspaceNotification::didWake);
    mainQueue->pump();
    EXPECT_EQ(center.observerCount(WorkspaceNotification::didWake), 0u);
}

TEST_F(ChargeLimitConflictDetectorTest, ControllerFallsBackThroughTheBatteryURLs) {
    // `unopenable` entries need not be whole URLs: "x-apple" alone makes all three battery URLs
    // fail. `chargeOpens` lists the attempts of openChargeToFullNow() in order, failed ones
    // included.
    struct Row {
        const char* name;
        std::vector<std::string> unopenable;
        bool sandbox;
        bool settingsResult;
        bool chargeResult;
        std::vector<std::string> chargeOpens;
    };
    const std::string extension = ChargeLimitController::batterySettingsExtensionURL;
    const std::string pane = ChargeLimitController::batteryPreferencePaneURL;
    const std::string full = ChargeLimitController::chargeToFullNowURL;
    // The chain is charge-to-full, then the settings extension, then the preference pane, and it
    // stops at the first success. With the first two blocked, all three are tried and the pane
    // gives true. In the sandbox no URL is requested: charge-to-full still returns true, but
    // opening the settings returns false.
    const Row rows[] = {
        {"everything opens", {}, false, true, true, {full}},
        {"no extension", {extension}, false, true, true, {full}},
        {"no battery URL", {"x-apple-battery:", extension}, false, true, true, {full, extension, pane}},
        {"nothing opens", {"x-apple"}, false, false, false, {full, extension, pane}},
        {"sandbox opens nothing", {"x-apple"}, true, false, true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        editWorkspace([&](SimulatedWorkspace& workspace) { workspace.unopenableURLs = row.unopenable; });
        // A new opener for each row starts with an empty list of requests.
        auto opener = std::make_shared<SimulatedUrlOpener>(mac);
        const ChargeLimitController controller(opener, [&] { return row.sandbox; },
                                               nullptr);
        EXPECT_EQ(controller.openChargeToFullNow(), row.chargeResult);
        // Read before openSystemBatterySettings() is called, so that the requests of that call
        // cannot mix with these.
        EXPECT_EQ(opener->requestedURLs(), row.chargeOpens);
        EXPECT_EQ(controller.openSystemBatterySettings(), row.settingsResult);
    }
}

}  // namespace
}  // namespace pelmox
