/*
 * Exercises the JSON defaults file and the atomic write beneath it, on real files in temporary
 * folders. A UserDefaults object reads its file when needed, answers typed lookups and writes back
 * on each successful change, so a second object on the same path shows what reached the disk. The
 * tests concentrate on bad input: unreadable content is moved aside, wrong types read as missing,
 * and writes that cannot or must not happen return false. LogCapture is set up before the object
 * under test, so that messages from loading are counted too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Logging/Logger.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

// Follows links, so it reports the mode of whatever the path finally leads to. The mask keeps only
// the nine permission bits.
mode_t defaultsFileMode(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

TEST(UserDefaultsTest, PersistsOwnerOnlyAndReadsBack) {
    test::TempDir dir;
    const auto file = dir / "config" / "Pelmox" / "defaults.json";
    // With the mask cleared, the modes checked below must come from the code under test; a strict
    // mask could hide a file created too open. The mask belongs to the whole process, so it is put
    // back afterwards.
    const mode_t oldMask = ::umask(0);
    {
        // Lives in its own block, so it is gone before the file is read again and the values below
        // can come only from disk.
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
    // A fresh object is used because the one that removed the key could answer from memory.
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
        // The name ends in a part that varies, so the test looks for the prefix.
        if (entry.path().filename().string().starts_with("defaults.json.unreadable-")) {
            ++asideFiles;
            // The content must survive byte for byte, so that a person can still repair it.
            EXPECT_EQ(readWholeFile(entry.path()), "{ not json");
        }
    }
    EXPECT_EQ(asideFiles, 1);
}

// A link in the place of the private folder points somewhere a person chose, often a folder
// others may read: it is neither made private nor written into.
TEST(UserDefaultsTest, APrivateFolderThatIsASymbolicLinkIsRefused) {
    test::TempDir dir;
    const auto shared = dir / "shared";
    std::filesystem::create_directories(shared);
    // Set explicitly, because the mode given at creation depends on the process's mask and the
    // test compares with 0755 at the end.
    ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
    std::filesystem::create_directories(dir / "config");
    std::filesystem::create_directory_symlink(shared, dir / "config" / "Pelmox");
    LogCapture capture;
    UserDefaults defaults(dir / "config" / "Pelmox" / "defaults.json");
    EXPECT_FALSE(defaults.set("PelmoxDevMode", true));
    EXPECT_EQ(capture.count(LogLevel::error, "Pelmox is a symbolic link"), 1u);
    // The link's target keeps its mode and stays empty, which shows that the refusal came before
    // any change of mode and before any temporary file was created.
    EXPECT_EQ(defaultsFileMode(shared), 0755u);
    EXPECT_TRUE(std::filesystem::is_empty(shared));
    // The same refusal seen directly: the function returns the reason, naming the link.
    EXPECT_EQ(ensurePrivateDirectory(dir / "config" / "Pelmox"),
              (dir / "config" / "Pelmox").string() + " is a symbolic link");
}

// What the program cannot read in its defaults file is said, once per key, instead of being
// taken silently for a missing value; and a file it would refuse to read it never writes.
TEST(UserDefaultsTest, AValueOfTheWrongTypeIsLoggedOncePerKey) {
    test::TempDir dir;
    const auto file = dir / "defaults.json";
    // A string where a boolean belongs, and a number with a fraction where an integer belongs. The
    // second must not be rounded to 8473.
    std::ofstream(file) << R"({"Pelmox.mcpServerEnabled": "yes", "Pelmox.mcpServerPort": 8473.5})";
    LogCapture capture;
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.boolean("Pelmox.mcpServerEnabled"), std::nullopt);
    // Repeated on purpose: the count below must still be 1.
    EXPECT_EQ(defaults.boolean("Pelmox.mcpServerEnabled"), std::nullopt);
    EXPECT_EQ(defaults.integer("Pelmox.mcpServerPort"), std::nullopt);
    EXPECT_EQ(capture.count(LogLevel::warning, "Defaults key \"Pelmox.mcpServerEnabled\" holds string where true "
                                               "or false is expected; ignored"),
              1u);
    EXPECT_EQ(capture.count(LogLevel::warning, "Defaults key \"Pelmox.mcpServerPort\" holds number where an "
                                               "integer is expected; ignored"),
              1u);
    // Storing does not check the kind a key is meant to have; only the typed lookup does. A new
    // value also clears the note that this key was already reported, so the total goes from 1 to
    // 2.
    EXPECT_TRUE(defaults.set("Pelmox.mcpServerEnabled", "still not a boolean"));
    EXPECT_EQ(defaults.boolean("Pelmox.mcpServerEnabled"), std::nullopt);
    EXPECT_EQ(capture.count(LogLevel::warning, "Pelmox.mcpServerEnabled"), 2u) << "a new value is said again";

    // The value alone is as long as the limit, so with its key and quotes the file would go over
    // it.
    EXPECT_FALSE(defaults.set("huge", std::string(UserDefaults::maxFileBytes, 'x')));
    EXPECT_EQ(capture.count(LogLevel::error, "Could not save defaults: they would take"), 1u);
    // The size shows that the refused value did not reach the file, not even in part.
    EXPECT_LT(std::filesystem::file_size(file), 1024u);
}

// Nesting too deep for the stack, a file too large, or one that is no file at all: each is
// said, kept aside as it is, and the program starts with empty defaults instead of crashing,
// swelling or hanging.
TEST(UserDefaultsTest, AFileTooDeepTooLargeOrNotAFileIsKeptAside) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
    };
    const auto write = [](std::string text) {
        // The text is moved into the returned closure, which therefore does not depend on the
        // parameter after this call ends.
        return [text = std::move(text)](const std::filesystem::path& file) { std::ofstream(file) << text; };
    };
    // Each row is meant to fail a different check. The first is about 200,000 characters, well
    // under the size limit, so its depth must be what stops it. The second holds as many spaces as
    // the limit allows and passes it through the JSON around them. The pipe has no writer, so a
    // plain open for reading would wait forever.
    const Case cases[] = {
        {"100,000 nested arrays", write(R"({"PelmoxDevMode": )" + std::string(100'000, '[') + std::string(100'000, ']') + "}"),
         "nested deeper than 64 levels"},
        {"larger than the bound",
         write(R"({"padding": ")" + std::string(UserDefaults::maxFileBytes, ' ') + R"("})"),
         "larger than 4194304 bytes"},
        {"a pipe", [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto file = dir / "defaults.json";
        c.make(file);
        LogCapture capture;
        UserDefaults defaults(file);
        EXPECT_EQ(defaults.value("PelmoxDevMode"), std::nullopt);
        // The reason stands in brackets in the message, so matching it shows that the intended
        // check fired and not some other read error.
        EXPECT_EQ(capture.count(LogLevel::error, std::string("Defaults file was unreadable (") + c.reason), 1u);
        EXPECT_FALSE(std::filesystem::exists(file)) << "moved aside";
        EXPECT_TRUE(defaults.set("PelmoxDevMode", true)) << "and a new file begun";
    }
}

TEST(UserDefaultsTest, FailedWriteIsReportedAndLogged) {
    test::TempDir dir;
    const auto blocker = dir / "blocker";
    std::ofstream(blocker) << "x";  // a file where the directory should be
    LogCapture capture;
    UserDefaults defaults(blocker / "defaults.json");
    EXPECT_FALSE(defaults.set("key", 1));
    // The value stays available in memory although it could not be saved, so the running program
    // keeps the user's choice.
    EXPECT_EQ(defaults.integer("key"), 1);
    // A lower bound only, since the message may be logged more than once.
    EXPECT_GE(capture.count(LogLevel::error, "Could not save defaults"), 1u);
}

TEST(AtomicFileTest, ReplacesWithoutLeavingTemporaries) {
    test::TempDir dir;
    const auto target = dir / "state.json";
    ASSERT_EQ(writeFileAtomically(target, "one", 0600), std::nullopt);
    ASSERT_EQ(writeFileAtomically(target, "two", 0600), std::nullopt);
    EXPECT_EQ(readWholeFile(target), "two");
    // Counts everything in the folder, so a temporary file left by either write would push the
    // total past 1.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
    // The parent folder is not created on demand; the returned text signals the failure, while no
    // value means success.
    EXPECT_TRUE(writeFileAtomically(dir / "missing" / "x", "y", 0600).has_value());
}

}  // namespace
}  // namespace pelmox
