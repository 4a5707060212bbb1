// The person's own files in states Pelmox does not expect are kept as they are: a settings file
// that cannot be read right now, a settings file that is a link into a folder of their choosing,
// and a data folder that is such a link. Pelmox says what it does instead, and never moves,
// replaces or re-permissions what the person made.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/Paths.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Logging/Logger.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/FileAccess.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

const std::string personsDefaults = R"({"PelmoxDevMode": true, "PelmoxSettings": "{\"pollingInterval\": 4}"})";

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::size_t filesNamedLike(const fs::path& folder, const std::string& prefix) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(prefix)) ++count;
    }
    return count;
}

struct Case {
    const char* name;
    // Makes the person's file or folder under the root; returns what must stay as it is.
    std::function<fs::path(const Paths&)> prepare;
    // What Pelmox does with it; checks Pelmox's own outcome.
    std::function<void(const Paths&)> act;
    // Whether the person's path must still be a symbolic link afterwards.
    bool staysALink;
    // The contents and mode expected of the file or folder the person's path leads to.
    std::function<void(const fs::path& target)> expectTarget;
    const char* logged;
};

fs::path personsDefaultsFile(const Paths& paths, mode_t mode) {
    EXPECT_EQ(ensurePrivateDirectory(paths.configDir()), std::nullopt);
    EXPECT_EQ(writeFileAtomically(paths.defaultsFile(), personsDefaults, mode), std::nullopt);
    return paths.defaultsFile();
}

// Read and written back by a later start that can read it: every value of the person is there.
void expectPersonsDefaults(const fs::path& target) {
    EXPECT_EQ(readWholeFile(target), personsDefaults);
    EXPECT_EQ(filesNamedLike(target.parent_path(), "defaults.json.unreadable-"), 0u) << "nothing moved aside";
}

void expectUnreadableAndUnwritten(UserDefaults& defaults) {
    ASSERT_TRUE(defaults.loadNotice());
    EXPECT_EQ(defaults.loadNotice()->kind, UserDefaults::LoadNotice::Kind::unreadable);
    EXPECT_EQ(defaults.value("PelmoxDevMode"), std::nullopt) << "defaults in memory";
    EXPECT_FALSE(defaults.set("PelmoxDevMode", false)) << "and the file not written over";
    SettingsManager manager(defaults);
    EXPECT_TRUE(manager.hasUnsavedChanges());
}

TEST(KeptFilesTest, APersonsFileInAnUnexpectedStateIsKeptAsItIs) {
    const Case cases[] = {
        {"settings file this user may not read",
         [](const Paths& paths) { return personsDefaultsFile(paths, 0600); },
         [](const Paths& paths) {
             std::optional<UserDefaults> defaults;
             test::withoutReadAccess(paths.defaultsFile(), [&] { defaults.emplace(paths.defaultsFile()); });
             ASSERT_EQ(::chmod(paths.defaultsFile().c_str(), 0600), 0);
             expectUnreadableAndUnwritten(*defaults);
         },
         false, expectPersonsDefaults, "could not be read (Permission denied)"},
        {"settings file read while no descriptor is free",
         [](const Paths& paths) { return personsDefaultsFile(paths, 0600); },
         [](const Paths& paths) {
             std::optional<UserDefaults> defaults;
             test::withoutFreeDescriptors([&] { defaults.emplace(paths.defaultsFile()); });
             expectUnreadableAndUnwritten(*defaults);
         },
         false, expectPersonsDefaults, "could not be read (Too many open files)"},
        {"settings file that is a link into the person's dotfiles",
         [](const Paths& paths) {
             fs::create_directories(paths.home / "dotfiles");
             EXPECT_EQ(writeFileAtomically(paths.home / "dotfiles/pelmox.json", personsDefaults, 0644), std::nullopt);
             EXPECT_EQ(ensurePrivateDirectory(paths.configDir()), std::nullopt);
             fs::create_symlink("../../home/dotfiles/pelmox.json", paths.defaultsFile());
             return paths.defaultsFile();
         },
         [](const Paths& paths) {
             UserDefaults defaults(paths.defaultsFile());
             EXPECT_EQ(defaults.boolean("PelmoxDevMode"), true);
             EXPECT_EQ(defaults.loadNotice(), std::nullopt);
             EXPECT_TRUE(defaults.set("PelmoxDevMode", false));
         },
         true,
         [](const fs::path& target) {
             EXPECT_EQ(target.filename(), "pelmox.json");
             EXPECT_EQ(modeOf(target), 0644u) << "the person's mode";
             UserDefaults reread(target);
             EXPECT_EQ(reread.boolean("PelmoxDevMode"), false) << "the change went through the link";
             EXPECT_EQ(reread.string("PelmoxSettings"), "{\"pollingInterval\": 4}");
         },
         nullptr},
        {"data folder that is a link to a shared folder",
         [](const Paths& paths) {
             fs::create_directories(paths.home / "shared");
             EXPECT_EQ(::chmod((paths.home / "shared").c_str(), 0755), 0);
             fs::create_directories(paths.dataHome);
             fs::create_directory_symlink(paths.home / "shared", paths.userDataDir());
             return paths.userDataDir();
         },
         [](const Paths& paths) {
             NotificationCenter notifications;
             PelmoxDatabase store(paths, notifications);
             EXPECT_FALSE(store.hasConnection());
             EXPECT_TRUE(store.folderIsLink());
             EXPECT_TRUE(store.folderUnwritable());
             EXPECT_FALSE(store.corruptionSignaled());
         },
         true,
         [](const fs::path& target) {
             EXPECT_EQ(modeOf(target), 0755u);
             EXPECT_TRUE(fs::is_empty(target)) << "no history written there";
         },
         "is a symbolic link; the history is kept only in a folder of Pelmox's own"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const Paths paths = Paths::underRoot(dir.path());
        const fs::path place = c.prepare(paths);
        LogCapture capture;
        c.act(paths);
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(place)), c.staysALink);
        c.expectTarget(fs::canonical(place));
        if (c.logged != nullptr) EXPECT_GE(capture.count(LogLevel::error, c.logged), 1u);
    }
}

}  // namespace
}  // namespace pelmox
