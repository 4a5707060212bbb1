#include <gtest/gtest.h>

#include "App/Lifecycle/DatabaseCorruptionAlert.h"
#include "App/Wiring/AppleSiliconGate.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Desktop/UrlOpener.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedSystemInfo.h"
#include "Support/ScriptedAlerts.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

// Reports success for each URL, so the code under test never meets a failed open here. The strings
// are kept exactly as passed, which lets a test compare the escaping too.
struct RecordingUrls final : UrlOpener {
    bool open(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

TEST(AppleSiliconGateTest, OnlyAnAppleChipPasses) {
    test::TempDir dir;
    const auto mac = SimulatedMac::open(dir / "sim", std::make_shared<VirtualClock>());
    const SimulatedSystemInfo system(mac);
    EXPECT_TRUE(AppleSiliconGate::isAppleSilicon(system)) << "the default machine";
    // The machine changes after `system` was built on it, and the next check must see the new
    // chip, so the chip is looked up on each call rather than remembered from construction.
    mac->update([](SimulatedMachine& machine) { machine.chip = "Intel(R) Core(TM) i9-9880H CPU @ 2.30GHz"; });
    EXPECT_FALSE(AppleSiliconGate::isAppleSilicon(system));
    EXPECT_EQ(system.sysctlInt32("hw.optional.arm64"), 0);
    // A name the system knows answers 0 on this chip, while an unknown name has no value, so a
    // caller can tell "no" from "no such entry".
    EXPECT_EQ(system.sysctlInt32("hw.optional.unknown"), std::nullopt);
}

TEST(AppleSiliconGateTest, TheRefusalQuitsWhicheverButtonAndLearnMoreOpensTheRequirements) {
    // Index 0 is "Quit", as the button order checked below shows. Both answers must terminate
    // exactly once and differ only in the URL opened.
    for (const std::size_t button : {std::size_t{0}, AppleSiliconGate::learnMoreButton}) {
        SCOPED_TRACE(button);
        test::ScriptedAlerts alerts;
        RecordingUrls urls;
        int terminations = 0;
        alerts.answerNext(button);
        AppleSiliconGate::refuse(alerts, urls, [&] { ++terminations; });
        // An ASSERT, because front() on an empty vector below would be undefined behaviour.
        ASSERT_EQ(alerts.shown.size(), 1u);
        const Alert& alert = alerts.shown.front();
        EXPECT_EQ(alert.style, Alert::Style::critical);
        EXPECT_EQ(alert.message, "Pelmox requires an Apple Silicon Mac");
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Quit", "Learn More"}));
        EXPECT_EQ(terminations, 1);
        EXPECT_EQ(urls.opened, button == AppleSiliconGate::learnMoreButton
                                   ? std::vector<std::string>{"https://pelmox.app/#system-requirements"}
                                   : std::vector<std::string>{});
    }
}

TEST(DatabaseCorruptionAlertTest, ShownOncePerRunAndShowsTheFolderOnRequest) {
    test::ScriptedAlerts alerts;
    RecordingUrls urls;
    DatabaseCorruptionAlert corruption(alerts, urls, "/home/ann b/.local/share/Pelmox");
    alerts.answerNext(DatabaseCorruptionAlert::showFolderButton);
    corruption.show();
    // The second call must add no alert, and no second answer is queued for it.
    corruption.show();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().message, "Pelmox's history database is unreadable");
    EXPECT_EQ(alerts.shown.front().buttons, (std::vector<std::string>{"Show Database Folder", "Ignore"}));
    // The space in the path becomes %20 while the slashes stay. The third slash after "file:" is
    // the start of the absolute path.
    EXPECT_EQ(urls.opened, std::vector<std::string>{"file:///home/ann%20b/.local/share/Pelmox"});

    test::ScriptedAlerts ignored;
    RecordingUrls none;
    DatabaseCorruptionAlert other(ignored, none, "/data");
    other.show();  // no answer scripted: its cancel button, "Ignore"
    EXPECT_TRUE(other.wasShown());
    EXPECT_TRUE(none.opened.empty());
}

// A folder the store cannot write is named as such, and the two alerts together show once.
TEST(DatabaseCorruptionAlertTest, AnUnwritableFolderHasItsOwnWords) {
    test::ScriptedAlerts alerts;
    RecordingUrls urls;
    DatabaseCorruptionAlert alert(alerts, urls, "/data");
    alert.show(DatabaseCorruptionAlert::Problem::unwritableFolder);
    // Called without a problem, show() would tell of something other than the folder, yet it stays
    // silent: having been shown is remembered across problems, not per problem.
    alert.show();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().message, "Pelmox can't write its data folder");
    EXPECT_EQ(alerts.shown.front().informativeText.find("damaged"), std::string::npos);
}

// A data folder that is a link is refused, and the person reads what to do about a link, not
// about permissions.
TEST(DatabaseCorruptionAlertTest, ALinkedFolderHasItsOwnWords) {
    test::ScriptedAlerts alerts;
    RecordingUrls urls;
    DatabaseCorruptionAlert alert(alerts, urls, "/data");
    alert.show(DatabaseCorruptionAlert::Problem::linkedFolder);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().message, "Pelmox's data folder is a link");
    EXPECT_NE(alerts.shown.front().informativeText.find("Replace the link with a folder"), std::string::npos);
    EXPECT_EQ(alerts.shown.front().informativeText.find("writable"), std::string::npos);
}

}  // namespace
}  // namespace pelmox
