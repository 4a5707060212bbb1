#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Logging/Logger.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

mode_t defaultsFileMode(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

TEST(UserDefaultsTest, PersistsOwnerOnlyAndReadsBack) {
    test::TempDir dir;
    const auto file = dir / "config" / "Pelmox" / "defaults.json";
    const mode_t oldMask = ::umask(0);
    {
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.set("PelmoxDevMode", true));
        EXPECT_TRUE(defaults.set("PelmoxSettings", "{\"a\":1}"));
        EXPECT_TRUE(defaults.set("count", 3));
    }
    ::umask(oldMask);
    EXPECT_EQ(defaultsFileMode(file.parent_path()), 0700u);
    EXPECT_EQ(defaultsFileMode(file), 0600u);

    UserDefaults reread(file);
    EXPECT_EQ(reread.boolean("PelmoxDevMode"), true);
    EXPECT_EQ(reread.string("PelmoxSettings"), "{\"a\":1}");
    EXPECT_EQ(reread.integer("count"), 3);
    EXPECT_EQ(reread.string("count"), std::nullopt);  // wrong kind counts as missing
    EXPECT_TRUE(reread.remove("count"));
    EXPECT_EQ(UserDefaults(file).value("count"), std::nullopt);
}

TEST(UserDefaultsTest, UnreadableFileIsKeptAsideNotLost) {
    test::TempDir dir;
    const auto file = dir / "defaults.json";
    std::ofstream(file) << "{ not json";
    LogCapture capture;
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.value("anything"), std::nullopt);
    EXPECT_EQ(capture.count(LogLevel::error, "unreadable"), 1u);

    int asideFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().starts_with("defaults.json.unreadable-")) {
            ++asideFiles;
            EXPECT_EQ(readWholeFile(entry.path()), "{ not json");
        }
    }
    EXPECT_EQ(asideFiles, 1);
}

TEST(UserDefaultsTest, FailedWriteIsReportedAndLogged) {
    test::TempDir dir;
    const auto blocker = dir / "blocker";
    std::ofstream(blocker) << "x";  // a file where the directory should be
    LogCapture capture;
    UserDefaults defaults(blocker / "defaults.json");
    EXPECT_FALSE(defaults.set("key", 1));
    EXPECT_EQ(defaults.integer("key"), 1);
    EXPECT_GE(capture.count(LogLevel::error, "Could not save defaults"), 1u);
}

TEST(AtomicFileTest, ReplacesWithoutLeavingTemporaries) {
    test::TempDir dir;
    const auto target = dir / "state.json";
    ASSERT_EQ(writeFileAtomically(target, "one", 0600), std::nullopt);
    ASSERT_EQ(writeFileAtomically(target, "two", 0600), std::nullopt);
    EXPECT_EQ(readWholeFile(target), "two");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
    EXPECT_TRUE(writeFileAtomically(dir / "missing" / "x", "y", 0600).has_value());
}

}  // namespace
}  // namespace pelmox
