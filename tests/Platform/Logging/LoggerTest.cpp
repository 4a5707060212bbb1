#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Logging/Logger.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

TEST(LoggerTest, FillsPlaceholdersAndRedactsPrivateValues) {
    LogCapture capture;
    Logger log{"com.pelmox.app", "Test"};
    log.error("token {} for {} at {} W", Logger::privateValue("s3cret"), "claude", 12.5);
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "token s3cret for claude at 12.5 W");
    EXPECT_EQ(entries[0].redactedMessage, "token <private> for claude at 12.5 W");
    EXPECT_EQ(entries[0].category, "Test");
    EXPECT_EQ(entries[0].level, LogLevel::error);
}

TEST(LoggerTest, FileGetsJsonLinesWithoutSecretsAndRotates) {
    test::TempDir dir;
    LogSystem::configureFile({dir.path(), "unit", 300, 2});
    LogCapture capture;  // lowers the level to debug for the test
    Logger log{"com.pelmox.app", "Rotation"};
    for (int i = 0; i < 20; ++i) log.info("line {} {}", i, Logger::privateValue("hidden"));
    LogSystem::configureFile({});

    auto current = readWholeFile(dir / "unit.log");
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->find("hidden"), std::string::npos);
    auto firstLine = current->substr(0, current->find('\n'));
    auto json = nlohmann::json::parse(firstLine);
    EXPECT_EQ(json["subsystem"], "com.pelmox.app");
    EXPECT_EQ(json["level"], "info");
    EXPECT_TRUE(std::filesystem::exists(dir / "unit.log.1"));
    EXPECT_TRUE(std::filesystem::exists(dir / "unit.log.2"));
    EXPECT_FALSE(std::filesystem::exists(dir / "unit.log.3"));
}

// A thread that still logs while the process exits (a helper link ending under load, say) must
// not meet a logger or log routing that the exit handlers destroyed. Here a thread logs through
// the user defaults' logger, its writes failing, while the main thread exits; the run of the
// exit handlers must end the child cleanly (the address sanitizer would abort it otherwise).
TEST(LoggerTest, AThreadStillLoggingWhileTheProcessExitsFindsTheLoggingIntact) {
    test::TempDir dir;
    // The child runs this test alone in a fresh process: one forked from a process with other
    // threads would find their handles in objects the exit handlers destroy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LogSystem::setStderrLevel(LogLevel::fault);
            LogSystem::configureFile({dir.path() / "a-folder-with-a-name-longer-than-any-short-string", "exit"});
            std::atomic<bool> logging{false};
            std::thread([&dir, &logging] {
                UserDefaults defaults(dir / "not-a-folder" / "defaults.json");
                std::ofstream(dir / "not-a-folder") << "a file where the folder should be";
                for (int i = 0;; ++i) {
                    defaults.set("key", i);  // fails, and logs
                    logging = true;
                }
            }).detach();
            while (!logging) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LoggerTest, LevelsBelowTheMinimumAreDropped) {
    LogSystem::setMinimumLevel(LogLevel::notice);
    {
        LogCapture capture;  // captures everything while alive
        Logger{"s", "c"}.debug("seen");
        EXPECT_EQ(capture.count(LogLevel::debug), 1u);
    }
    EXPECT_FALSE(LogSystem::isEnabled(LogLevel::info));
    EXPECT_TRUE(LogSystem::isEnabled(LogLevel::notice));
    LogSystem::setMinimumLevel(LogLevel::info);
}

}  // namespace
}  // namespace pelmox
