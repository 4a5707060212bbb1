#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/Files/AtomicFile.h"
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
