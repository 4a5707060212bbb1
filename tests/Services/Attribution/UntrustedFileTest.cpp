/*
 * Checks two readers against real files in a temporary directory. readUntrustedFile has to give
 * either the whole contents or nullopt for each path in a table, and FileBundleInfo has to build a
 * description from the Contents/Info.json inside a bundle directory. Both tests lay out their
 * files with writeFixture before the reader runs.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Desktop/FileBundleInfo.h"
#include "Platform/Files/UntrustedFile.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

void writeFixture(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the next fixture or check.
    std::ofstream(path, std::ios::binary) << contents;
}

TEST(UntrustedFileTest, ReadsOnlySmallRegularFilesOutsideKernelTrees) {
    test::TempDir dir;
    writeFixture(dir / "plain", "hello");
    // One byte over the limit of 64 used below: a file that is too long gives nullopt, not its
    // first 64 bytes.
    writeFixture(dir / "large", std::string(65, 'x'));
    fs::create_symlink(dir / "plain", dir / "link-to-plain");
    fs::create_symlink("/proc/self/status", dir / "link-to-proc");
    fs::create_symlink("/dev/zero", dir / "link-to-device");
    // The fifo has no writer, so an ordinary blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    struct Case {
        fs::path path;
        std::optional<std::string> contents;
    };
    const Case cases[] = {
        {dir / "plain", "hello"},
        {dir / "link-to-plain", "hello"},
        {dir / "large", std::nullopt},
        {dir / "link-to-proc", std::nullopt},
        {"/proc/self/status", std::nullopt},
        {"/sys/kernel/osrelease", std::nullopt},
        {dir / "link-to-device", std::nullopt},
        {dir / "fifo", std::nullopt},
        {dir.path(), std::nullopt},
        {dir / "absent", std::nullopt},
        {"plain", std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(readUntrustedFile(row.path, 64), row.contents) << row.path;
    }
}

TEST(FileBundleInfoTest, DescribesBundlesFromTheirInfoFile) {
    test::TempDir dir;
    writeFixture(dir / "Foo.app" / "Contents" / "Info.json",
          R"({"CFBundleIdentifier": "org.example.foo", "CFBundleShortVersionString": "2.1"})");
    // A field of the wrong type drops only that field, while text that does not parse drops the
    // whole description.
    writeFixture(dir / "Odd.app" / "Contents" / "Info.json",
          R"({"CFBundleIdentifier": 7, "CFBundleShortVersionString": "1.0"})");
    writeFixture(dir / "Bad.app" / "Contents" / "Info.json", "{not json");
    FileBundleInfo bundles;
    EXPECT_EQ(bundles.describeBundle((dir / "Foo.app").string()),
              (BundleDescription{"org.example.foo", "2.1", std::nullopt, std::nullopt}));
    EXPECT_EQ(bundles.describeBundle((dir / "Odd.app").string()),
              (BundleDescription{std::nullopt, "1.0", std::nullopt, std::nullopt}));
    EXPECT_FALSE(bundles.describeBundle((dir / "Bad.app").string()));
    EXPECT_FALSE(bundles.describeBundle((dir / "None.app").string()));
    EXPECT_FALSE(bundles.runningApplication(1));
}

}  // namespace
}  // namespace pelmox
