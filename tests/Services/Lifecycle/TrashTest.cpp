/*
 * Moves real files into a trash folder below a temporary directory and then looks at what arrived
 * under files and info. Each test gets a fresh fixture, so names start without collisions. The
 * last two tests need no trash: one pins the percent-encoding that the info files use for paths,
 * the other reads operating system descriptions from small os-release files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Desktop/Trash.h"
#include "Platform/Files/UntrustedFile.h"
#include "Platform/Hardware/OperatingSystemDescription.h"
#include "Platform/Values/UrlText.h"
#include "Services/Lifecycle/TestScripts.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

class TrashTest : public ::testing::Test {
protected:
    fs::path trash() const { return dir / "data" / "Trash"; }
    // A file that cannot be read gives an empty string, so callers can test for a missing info
    // file with empty().
    std::string info(const std::string& name) const {
        return readUntrustedFile(trash() / "info" / (name + ".trashinfo"), 4096).value_or("");
    }

    // Keep this order: bin is built from dir and clock, and members are initialized as declared.
    test::TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    FreedesktopTrash bin{dir / "data", clock};
};

TEST_F(TrashTest, MovesAFolderWithItsInfoAndKeepsEveryNameApart) {
    test::writeFile(dir / "opt" / "pelmox" / "bin" / "Pelmox", "program");
    // moveToTrash returns nullopt on success and a value on failure.
    ASSERT_EQ(bin.moveToTrash(dir / "opt" / "pelmox"), std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "opt" / "pelmox"));
    EXPECT_TRUE(fs::exists(trash() / "files" / "pelmox" / "bin" / "Pelmox"));
    const std::string text = info("pelmox");
    EXPECT_EQ(text.rfind("[Trash Info]\nPath=", 0), 0u) << text;
    // The slash is passed as a character to keep, so the path stays readable while other special
    // characters are encoded.
    EXPECT_NE(text.find("Path=" + percentEncoded((dir / "opt" / "pelmox").string(), "/") + "\n"), std::string::npos);
    EXPECT_NE(text.find("\nDeletionDate="), std::string::npos);
    // Only the owner may enter the trash, which is mode 0700.
    EXPECT_EQ(fs::status(trash()).permissions() & fs::perms::all, fs::perms::owner_all);

    // A second item of the same name gets its own.
    test::writeFile(dir / "other" / "pelmox", "file");
    ASSERT_EQ(bin.moveToTrash(dir / "other" / "pelmox"), std::nullopt);
    // The number is added to the item and to its info file alike, which keeps the pair matched.
    EXPECT_TRUE(fs::exists(trash() / "files" / "pelmox.2"));
    EXPECT_FALSE(info("pelmox.2").empty());
}

TEST_F(TrashTest, ALinkIsMovedItselfAndItsTargetStays) {
    test::writeFile(dir / "target" / "keep.txt", "keep");
    fs::create_directory_symlink(dir / "target", dir / "link");
    ASSERT_EQ(bin.moveToTrash(dir / "link"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(trash() / "files" / "link"));
    EXPECT_TRUE(fs::exists(dir / "target" / "keep.txt"));
}

TEST_F(TrashTest, RefusesWhatItCannotMoveAndLeavesNoInfoBehind) {
    EXPECT_NE(bin.moveToTrash(dir / "missing"), std::nullopt);
    EXPECT_NE(bin.moveToTrash("relative/item"), std::nullopt);
    // Either state is fine: the info folder was never made, or it was made and holds nothing.
    EXPECT_TRUE(!fs::exists(trash() / "info") || fs::is_empty(trash() / "info"));
}

TEST(UrlText, PercentEncodesAllButUnreservedAndKeptCharacters) {
    // ü is two bytes in UTF-8, C3 BC, and each is encoded by itself. The slash is encoded too
    // unless the caller keeps it.
    EXPECT_EQ(percentEncoded("a b/ü~.-_"), "a%20b%2F%C3%BC~.-_");
    EXPECT_EQ(percentEncoded("/home/a b", "/"), "/home/a%20b");
    EXPECT_EQ(percentEncoded("line\n&x=1"), "line%0A%26x%3D1");
}

TEST(OperatingSystemDescription, ReadsOsReleaseAndFallsBack) {
    test::TempDir dir;
    test::writeFile(dir / "os-release",
                    "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12.4.1\"\nPRETTY_NAME='Debian 12 \"bookworm\"'\nID=debian\n");
    const auto debian = OperatingSystemDescription::read(dir / "os-release", dir / "none");
    EXPECT_EQ(debian.name, "Debian GNU/Linux");
    // The short version stops after two parts: 12.4.1 becomes 12.4.
    EXPECT_EQ(debian.shortVersion(), "Debian GNU/Linux 12.4");
    EXPECT_EQ(debian.versionLine().rfind("Debian 12 \"bookworm\" (", 0), 0u) << debian.versionLine();
    EXPECT_FALSE(debian.machine.empty()) << "uname gives the architecture";

    test::writeFile(dir / "fallback", "NAME=Arch\n");
    // The first path does not exist, so the second is read. Without a VERSION_ID the name stands
    // alone, and NAME also fills in for the missing PRETTY_NAME.
    const auto arch = OperatingSystemDescription::read(dir / "none", dir / "fallback");
    EXPECT_EQ(arch.shortVersion(), "Arch");
    EXPECT_EQ(arch.prettyName, "Arch");

    // With neither file present the kernel's name is used, so the name still has a source.
    const auto bare = OperatingSystemDescription::read(dir / "none", dir / "none");
    EXPECT_EQ(bare.name, bare.kernelName);
}

}  // namespace
}  // namespace pelmox
