/*
 * Checks that HelperPersistence stores the helper's state so that a failed write leaves the
 * previous state readable. A write goes through state.json.tmp and a rename onto state.json,
 * inside a directory that it creates or checks first. The tests provoke failures at these stages
 * and then read back what is left. Writing reports trouble by throwing a PersistenceError that
 * names the stage, whereas read() falls back to an empty state and logs why.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "PelmoxHelper/HelperPersistence.h"
#include "Platform/Files/AtomicFile.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using PersistenceError = HelperPersistence::PersistenceError;

// Uses lstat so that a symbolic link would be examined itself and not its target. The mask drops
// the file type and keeps the permission and special bits.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The date is fixed, so two calls with the same limit give equal states. The tests rely on this
// when they compare what was read with a fresh limitState().
HelperState limitState(std::int64_t limit) {
    HelperState state;
    state.chargeLimit = limit;
    state.lastWriteAt = HelperDate{791571900};
    state.helperVersion = "1.0";
    return state;
}

class HelperPersistenceTest : public ::testing::Test {
protected:
    // Only the path is formed here. write() creates the directory, and tests that need it
    // beforehand make it themselves.
    std::filesystem::path stateDir() const { return root / "com.pelmox.app.helper"; }

    test::TempDir root;
};

TEST_F(HelperPersistenceTest, ModesUnderAPermissiveUmask) {
    // With a mask of 0 the system removes no permission bits, so 0700 and 0600 can only come from
    // the code under test.
    const mode_t previous = ::umask(0);
    HelperPersistence persistence(stateDir());
    persistence.write(limitState(70));
    // umask() returns the mask it replaces, so this one call both restores the test's mask and
    // shows that write() left 0 in place.
    EXPECT_EQ(::umask(previous), 0u);  // the write put the caller's mask back
    EXPECT_EQ(modeOf(stateDir()), 0700u);
    EXPECT_EQ(modeOf(stateDir() / "state.json"), 0600u);
    EXPECT_FALSE(std::filesystem::exists(stateDir() / "state.json.tmp"));

    // A directory others can enter is closed again by the next write.
    ASSERT_EQ(::chmod(stateDir().c_str(), 0755), 0);
    persistence.write(limitState(71));
    EXPECT_EQ(modeOf(stateDir()), 0700u);
}

TEST_F(HelperPersistenceTest, WrittenBytesAreTheEncoderOutputAndReadBack) {
    HelperPersistence persistence(stateDir());
    const HelperState state = limitState(65);
    persistence.write(state);
    EXPECT_EQ(readWholeFile(stateDir() / "state.json"), state.fileText());
    EXPECT_EQ(persistence.read(), state);
    const auto loaded = persistence.loadState();
    EXPECT_EQ(loaded.kind, HelperPersistence::LoadResult::Case::loaded);
}

TEST_F(HelperPersistenceTest, StaleTemporaryFileIsRemovedFirst) {
    ASSERT_EQ(::mkdir(stateDir().c_str(), 0700), 0);
    // The leftover has the very name that write() uses for its temporary file, along with foreign
    // content and, after the chmod, a wider mode. Neither may end up in state.json.
    std::ofstream(stateDir() / "state.json.tmp") << "half a write from a crash";
    ::chmod((stateDir() / "state.json.tmp").c_str(), 0644);
    HelperPersistence persistence(stateDir());
    persistence.write(limitState(60));
    EXPECT_FALSE(std::filesystem::exists(stateDir() / "state.json.tmp"));
    EXPECT_EQ(persistence.read(), limitState(60));
}

TEST_F(HelperPersistenceTest, FailedRenameKeepsTheLastDurableState) {
    int renameCalls = 0;
    bool failRename = false;
    HelperPersistence::Options options;
    // Stands in for the rename step and captures the flag by reference, so the same object can
    // first succeed and then fail.
    options.renameAt = [&](int dirfd, const char* from, const char* to) {
        ++renameCalls;
        if (failRename) {
            // errno is set as a real failing call would set it, because the code in the thrown
            // error is taken from there.
            errno = EXDEV;
            return -1;
        }
        // Both names are relative to the same open directory, so one descriptor serves as source
        // and target.
        return ::renameat(dirfd, from, dirfd, to);
    };
    HelperPersistence persistence(stateDir(), options);
    persistence.write(limitState(70));
    failRename = true;
    try {
        persistence.write(limitState(90));
        ADD_FAILURE() << "no error";
    } catch (const PersistenceError& error) {
        EXPECT_EQ(error.kind(), PersistenceError::Case::rename);
        EXPECT_EQ(error.underlying().code, EXDEV);
        EXPECT_EQ(error.description(),
                  "atomic rename failed: Error Domain=POSIX Code=18 \"" + std::string(std::strerror(EXDEV)) + "\"");
    }
    EXPECT_EQ(renameCalls, 2);
    // The temporary file with the limit of 90 must be cleaned up after the failure, not left for
    // the next write.
    EXPECT_FALSE(std::filesystem::exists(stateDir() / "state.json.tmp"));
    // The revert path: reloading gives the state of the last successful write.
    EXPECT_EQ(persistence.read(), limitState(70));
}

TEST_F(HelperPersistenceTest, MissingAndCorruptFilesReadAsEmpty) {
    HelperPersistence persistence(stateDir());
    {
        LogCapture capture;
        // A missing file is normal on a first run, so it is logged as a notice, while the damaged
        // files below are logged as faults. The returned state is empty in both cases.
        EXPECT_EQ(persistence.read(), HelperState::empty());
        EXPECT_EQ(capture.count(LogLevel::notice, "state.json missing — first run or post-uninstall reinstall; "
                                                  "continuing with empty defaults"),
                  1u);
    }
    ASSERT_EQ(::mkdir(stateDir().c_str(), 0700), 0);
    // After plain text come three objects, each with its own defect: no chargeLimit, a date with
    // fractional seconds, and a date given as a number.
    const std::vector<std::string> damaged{
        "not json",
        R"({"sailingBand": 5, "forceDischargeActive": false, "heatPauseActive": false,
            "lastWriteAt": "2026-01-31T17:05:00Z"})",
        R"({"chargeLimit": 80, "sailingBand": 5, "forceDischargeActive": false, "heatPauseActive": false,
            "lastWriteAt": "2026-01-31T17:05:00.5Z"})",
        R"({"chargeLimit": 80, "sailingBand": 5, "forceDischargeActive": false, "heatPauseActive": false,
            "lastWriteAt": 791571900})",
    };
    for (const auto& text : damaged) {
        SCOPED_TRACE(text);
        std::ofstream(stateDir() / "state.json", std::ios::trunc) << text;
        LogCapture capture;
        EXPECT_EQ(persistence.read(), HelperState::empty());
        EXPECT_EQ(capture.count(LogLevel::fault, "state.json corrupt — "), 1u);
        // Start and end of the message are checked separately, which leaves the reason in between
        // free to vary.
        EXPECT_EQ(capture.count(LogLevel::fault, "; continuing with empty defaults until next setChargeLimit"), 1u);
        EXPECT_EQ(readWholeFile(stateDir() / "state.json"), text);  // left for the next write
    }
    persistence.write(limitState(85));
    EXPECT_EQ(persistence.read(), limitState(85));
}

TEST_F(HelperPersistenceTest, SymbolicLinksAreRefused) {
    // A state directory that is a link to somewhere else.
    const auto elsewhere = root / "elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    std::filesystem::create_directory_symlink(elsewhere, stateDir());
    HelperPersistence persistence(stateDir());
    try {
        persistence.write(limitState(70));
        ADD_FAILURE() << "wrote through a linked directory";
    } catch (const PersistenceError& error) {
        EXPECT_EQ(error.kind(), PersistenceError::Case::directoryCreate);
        EXPECT_EQ(error.description().rfind("mkdir failed: Error Domain=POSIX Code=", 0), 0u);
    }
    // Nothing may have been created behind the link, not even a temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    // The directory behind the link holds no state file, yet the result is corrupt and not
    // missing, so a refused directory is not mistaken for a first run.
    EXPECT_EQ(persistence.loadState().kind, HelperPersistence::LoadResult::Case::corrupt);

    // A state file that is a link: never read through, replaced by a real file on write.
    std::filesystem::remove(stateDir());
    ASSERT_EQ(::mkdir(stateDir().c_str(), 0700), 0);
    const auto victim = root / "victim";
    // The target holds a valid state, so following the link would load a limit of 20. Only a
    // refusal to follow it gives corrupt.
    std::ofstream(victim) << limitState(20).fileText();
    std::filesystem::create_symlink(victim, stateDir() / "state.json");
    EXPECT_EQ(persistence.loadState().kind, HelperPersistence::LoadResult::Case::corrupt);
    persistence.write(limitState(75));
    // The rename replaces the link as a directory entry instead of writing through it, which is
    // why the target keeps its limit of 20.
    EXPECT_FALSE(std::filesystem::is_symlink(stateDir() / "state.json"));
    EXPECT_EQ(readWholeFile(victim), limitState(20).fileText());
    EXPECT_EQ(persistence.read(), limitState(75));
}

TEST_F(HelperPersistenceTest, DirectoryOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the directory to another user";
    ASSERT_EQ(::mkdir(stateDir().c_str(), 0700), 0);
    // Any user ID other than root's would do. Root could write here whatever the mode says, so the
    // refusal has to come from a check of the owner and not from file permissions.
    ASSERT_EQ(::chown(stateDir().c_str(), 4321, 4321), 0);
    HelperPersistence persistence(stateDir());
    try {
        persistence.write(limitState(70));
        ADD_FAILURE() << "wrote into a foreign directory";
    } catch (const PersistenceError& error) {
        EXPECT_EQ(error.kind(), PersistenceError::Case::directoryCreate);
        EXPECT_EQ(error.underlying().code, EPERM);
    }
    // The refusal comes before any change: the mode is as it was and no file has been added.
    EXPECT_EQ(modeOf(stateDir()), 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(stateDir()));
    EXPECT_EQ(persistence.loadState().kind, HelperPersistence::LoadResult::Case::corrupt);
}

TEST_F(HelperPersistenceTest, FailuresBeforeTheReplace) {
    // No parent directory: only one level is created.
    HelperPersistence orphan(root / "missing" / "state");
    try {
        orphan.write(limitState(70));
        ADD_FAILURE() << "no error";
    } catch (const PersistenceError& error) {
        EXPECT_EQ(error.kind(), PersistenceError::Case::directoryCreate);
        EXPECT_EQ(error.underlying().code, ENOENT);
    }

    // A leftover temporary that cannot be removed (a directory with content).
    HelperPersistence persistence(stateDir());
    persistence.write(limitState(70));
    // A directory with content cannot be removed by unlink or rmdir, so clearing the temporary
    // name fails before anything is written, and the state with limit 70 survives.
    ASSERT_EQ(::mkdir((stateDir() / "state.json.tmp").c_str(), 0700), 0);
    std::ofstream(stateDir() / "state.json.tmp" / "x") << "x";
    try {
        persistence.write(limitState(80));
        ADD_FAILURE() << "no error";
    } catch (const PersistenceError& error) {
        EXPECT_EQ(error.kind(), PersistenceError::Case::write);
        EXPECT_EQ(error.description().rfind("write failed: Error Domain=POSIX", 0), 0u);
    }
    EXPECT_EQ(persistence.read(), limitState(70));

    // A record the encoder cannot write.
    std::filesystem::remove_all(stateDir() / "state.json.tmp");
    HelperState unencodable = limitState(80);
    // The byte 0xff is not valid UTF-8, so no JSON text can be made from this record. That is
    // reported as a write error, and state.json keeps the limit of 70.
    unencodable.helperVersion = std::string("\xff");
    try {
        persistence.write(unencodable);
        ADD_FAILURE() << "no error";
    } catch (const PersistenceError& error) {
        EXPECT_EQ(error.kind(), PersistenceError::Case::write);
    }
    EXPECT_EQ(persistence.read(), limitState(70));
}

}  // namespace
}  // namespace pelmox
