#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "Platform/Files/PinnedDirectory.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

// A folder on the way swapped for a link leads nowhere: nothing is opened or created at the
// link's target, whichever component it is.
TEST(PinnedDirectoryTest, ALinkAnywhereOnTheWayIsRefusedAndNothingIsCreatedBehindIt) {
    test::TempDir dir;
    const auto target = dir / "target";
    std::filesystem::create_directory(target);
    std::filesystem::create_directory_symlink(target, dir / "link");
    for (const auto& path : {dir / "link", dir / "link" / "state", dir / "link" / "deeper" / "state"}) {
        SCOPED_TRACE(path.string());
        try {
            PinnedDirectory::open(path, 0700, {::geteuid()});
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), (dir / "link").string() + " is a symbolic link");
        }
        EXPECT_TRUE(std::filesystem::is_empty(target));
    }
    // Missing folders on the way are made, the last with the mode asked for.
    const auto made = PinnedDirectory::open(dir / "a" / "b", 0700, {::geteuid()});
    EXPECT_EQ(made.mode(), 0700u);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "a").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

// A folder on the way that belongs to neither root nor a listed user is refused; as root, one
// given to another user stands in for it.
TEST(PinnedDirectoryTest, AFolderOfSomeoneElseOnTheWayIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    test::TempDir dir;
    std::filesystem::create_directories(dir / "theirs" / "state");
    ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_THROW(PinnedDirectory::open(dir / "theirs" / "state", std::nullopt, {0}), std::runtime_error);
    EXPECT_NO_THROW(PinnedDirectory::open(dir / "theirs" / "state", std::nullopt, {65534}));
}

}  // namespace
}  // namespace pelmox
