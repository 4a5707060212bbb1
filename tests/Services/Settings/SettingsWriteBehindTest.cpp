#include "Services/Settings/SettingsWriteBehind.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

class SettingsWriteBehindTest : public ::testing::Test {
protected:
    std::string fileText() const {
        std::ifstream in(dir / "defaults.json");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void step(Duration delta) {
        clock->advance(delta);
        mainQueue->pump();
    }

    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    SettingsWriteBehind writer{settings, clock, mainQueue};
};

// A control dragged for 2 s in 60 steps a second publishes every step but writes a handful of
// files, the last one holding where the drag ended.
TEST_F(SettingsWriteBehindTest, ADraggedControlWritesAFewFilesNotOnePerStep) {
    std::string last = fileText();
    int writes = 0;
    int published = 0;
    const auto counting = settings.settings.subscribe([&](const PelmoxSettings&) { ++published; });
    for (int i = 1; i <= 120; ++i) {
        settings.settings.modify([i](PelmoxSettings& record) { record.pollingInterval = 1 + i / 100.0; });
        writer.requestSave();
        step(std::chrono::microseconds(16'667));
        const std::string now = fileText();
        if (now != last) ++writes;
        last = now;
    }
    step(SettingsWriteBehind::defaultDelay);
    if (fileText() != last) ++writes;
    EXPECT_EQ(published, 120);
    EXPECT_GE(writes, 2);
    EXPECT_LE(writes, 10);
    EXPECT_FALSE(writer.isPending());
    SettingsManager reread(defaults);
    EXPECT_DOUBLE_EQ(reread.settings.get().pollingInterval, 2.2);
}

// Quitting or sleeping inside the delay writes at once; the delay's own deadline then writes
// nothing more, and a flush with nothing pending writes nothing.
TEST_F(SettingsWriteBehindTest, FlushWritesThePendingRecordOnce) {
    settings.settings.modify([](PelmoxSettings& record) { record.idlePollingInterval = 60; });
    writer.requestSave();
    EXPECT_TRUE(writer.isPending());
    writer.flush();
    EXPECT_EQ(SettingsManager(defaults).settings.get().idlePollingInterval, 60);
    const std::string flushed = fileText();
    // Changed in memory only (not asked to save): neither the stale deadline nor a second flush
    // writes it.
    settings.settings.modify([](PelmoxSettings& record) { record.idlePollingInterval = 120; });
    step(SettingsWriteBehind::defaultDelay);
    writer.flush();
    EXPECT_EQ(fileText(), flushed);
}

// A save the disk refused (here a folder stands where the file is replaced, as a full disk
// refuses a write) is not dropped: it stays pending and is written once the disk takes it, by
// whichever comes first of the retry, the next change and the flush at quit. A failure of a
// caller that saved directly (an MCP tool) is retried the same way.
TEST_F(SettingsWriteBehindTest, ARefusedSaveIsWrittenWhenTheDiskTakesItAgain) {
    struct Case {
        const char* name;
        bool failedThroughTheWriter;
        std::function<void()> then;
    };
    const Case cases[] = {
        {"the retry", true, [this] { step(SettingsWriteBehind::maxRetryDelay); }},
        {"the retry after a direct save", false, [this] { step(SettingsWriteBehind::maxRetryDelay); }},
        {"the next change", true,
         [this] {
             settings.settings.modify([](PelmoxSettings& record) { record.showInDock = true; });
             writer.requestSave();
             step(SettingsWriteBehind::defaultDelay);
         }},
        {"the flush at quit", false, [this] { EXPECT_TRUE(writer.flush()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / "defaults.json";
        std::filesystem::remove_all(file);
        settings.settings.modify([](PelmoxSettings& record) { record.heatProtectionThresholdC = 38; });
        ASSERT_TRUE(settings.save());
        std::filesystem::remove(file);
        std::filesystem::create_directories(file / "in the way");

        settings.settings.modify([](PelmoxSettings& record) { record.heatProtectionThresholdC = 44; });
        if (c.failedThroughTheWriter) {
            writer.requestSave();
            step(SettingsWriteBehind::defaultDelay);
        } else {
            EXPECT_FALSE(settings.save());
        }
        EXPECT_TRUE(settings.hasUnsavedChanges());
        EXPECT_TRUE(writer.isPending());
        step(SettingsWriteBehind::retryDelay);  // still refused: tried again, kept again
        EXPECT_TRUE(writer.isPending());

        std::filesystem::remove_all(file);
        c.then();
        EXPECT_FALSE(settings.hasUnsavedChanges());
        UserDefaults reread(file);
        EXPECT_EQ(SettingsManager(reread).settings.get().heatProtectionThresholdC, 44);
        step(SettingsWriteBehind::maxRetryDelay);
        EXPECT_FALSE(writer.isPending());
    }
}

}  // namespace
}  // namespace pelmox
