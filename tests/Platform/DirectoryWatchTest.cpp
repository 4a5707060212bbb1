#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/AtomicFile.h"
#include "Platform/DirectoryWatch.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

TEST(DirectoryWatchTest, CountsWhatChangesInEveryFolderAndNothingElse) {
    test::TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    DirectoryWatch watch({dir / "a", dir / "b"});
    ASSERT_TRUE(watch.watching());
    auto count = watch.changes();
    EXPECT_EQ(watch.changes(), count) << "nothing happened";

    const auto changed = [&](const char* what) {
        const auto now = watch.changes();
        EXPECT_GT(now, count) << what;
        count = now;
    };
    ASSERT_EQ(writeFileAtomically(dir / "a" / "machine.json", "{}", 0600), std::nullopt);
    changed("a file replaced by renaming");
    std::ofstream(dir / "b" / "smc.json", std::ios::app) << "x";
    changed("a file written in place, in the second folder");
    fs::permissions(dir / "b" / "smc.json", fs::perms::owner_read);
    changed("a file's mode");
    fs::remove(dir / "a" / "machine.json");
    changed("a file removed");
    { std::ifstream(dir / "b" / "smc.json").get(); }
    EXPECT_EQ(watch.changes(), count) << "reading changes nothing";
    std::ofstream(dir / "elsewhere.json") << "{}";
    EXPECT_EQ(watch.changes(), count) << "outside the folders";
    EXPECT_TRUE(watch.watching());
}

TEST(DirectoryWatchTest, WithoutAWatchEveryLookCountsAsAChange) {
    test::TempDir dir;
    DirectoryWatch missing({dir / "missing"});
    EXPECT_FALSE(missing.watching());
    EXPECT_NE(missing.changes(), missing.changes());

    fs::create_directories(dir / "gone");
    DirectoryWatch gone({dir / "gone"});
    ASSERT_TRUE(gone.watching());
    fs::remove(dir / "gone");
    gone.changes();
    EXPECT_FALSE(gone.watching()) << "a removed folder is no longer watched";
    EXPECT_NE(gone.changes(), gone.changes());
}

}  // namespace
}  // namespace pelmox
