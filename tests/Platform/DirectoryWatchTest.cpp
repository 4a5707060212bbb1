#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

TEST(DirectoryWatchTest, ABurstOfChangesIsTakenInByOneLook) {
    test::TempDir dir;
    DirectoryWatch watch({dir.path()});
    const auto before = watch.changes();
    // Far more events than one read can hold.
    for (int i = 0; i < 300; ++i) std::ofstream(dir / ("a-file-with-a-rather-long-name-" + std::to_string(i)));
    const auto after = watch.changes();
    EXPECT_GT(after, before);
    EXPECT_EQ(watch.changes(), after) << "nothing left over for the next look";
}

TEST(DirectoryWatchTest, WithinAMomentTheFirstCountAnswers) {
    test::TempDir dir;
    DirectoryWatch watch({dir.path()});
    const auto inMoment = watch.changes(7);
    std::ofstream(dir / "machine.json") << "{}";
    EXPECT_EQ(watch.changes(7), inMoment) << "the same moment";
    const auto afterIt = watch.changes(8);
    EXPECT_GT(afterIt, inMoment) << "the next moment sees the change";
    std::ofstream(dir / "smc.json") << "{}";
    EXPECT_GT(watch.changes(), afterIt) << "outside any moment every look asks";
}

TEST(DirectoryWatchTest, ReadersOfTheSameFoldersShareOneWatchWithTheirOwnCursors) {
    test::TempDir dir;
    const auto first = DirectoryWatch::shared({dir.path()});
    const auto second = DirectoryWatch::shared({dir.path()});
    EXPECT_EQ(first, second);
    EXPECT_NE(DirectoryWatch::shared({dir.path(), dir / ".."}), first) << "another set of folders";

    DirectoryWatchCursor mine;
    DirectoryWatchCursor yours;
    EXPECT_TRUE(mine.moved(first->changes())) << "a first look always looks";
    EXPECT_TRUE(yours.moved(second->changes()));
    std::ofstream(dir / "machine.json") << "{}";
    EXPECT_TRUE(mine.moved(first->changes()));
    EXPECT_FALSE(mine.moved(first->changes()));
    EXPECT_TRUE(yours.moved(second->changes())) << "my look took the event in, yours still sees it";
    EXPECT_FALSE(yours.moved(second->changes()));
}

TEST(DirectoryWatchTest, AWatchThatCannotWatchIsNotSharedAgain) {
    test::TempDir dir;
    const auto blind = DirectoryWatch::shared({dir / "later"});
    EXPECT_FALSE(blind->watching());
    fs::create_directories(dir / "later");
    const auto watching = DirectoryWatch::shared({dir / "later"});
    EXPECT_NE(watching, blind);
    EXPECT_TRUE(watching->watching());
    EXPECT_EQ(DirectoryWatch::shared({dir / "later"}), watching);
}

}  // namespace
}  // namespace pelmox
