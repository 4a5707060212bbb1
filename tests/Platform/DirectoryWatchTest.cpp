/*
 * Checks a folder watch through the number it returns: the number rises when something in a
 * watched folder changed, stays put when nothing did, and differs at each look once watching is
 * impossible. Readers compare that number with one they kept, either by hand or through a
 * DirectoryWatchCursor, so several readers can use one shared watch. Observers are called back
 * from the watch's own thread, and the last test waits for them through a small counting helper.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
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
    // A second look with nothing in between must repeat the first, otherwise readers would reload
    // for no reason.
    EXPECT_EQ(watch.changes(), count) << "nothing happened";

    // Moves the baseline forward after each step, so every step has to raise the number by itself.
    // Only a rise is required, since one action such as a write and rename can produce several
    // events.
    const auto changed = [&](const char* what) {
        const auto now = watch.changes();
        EXPECT_GT(now, count) << what;
        count = now;
    };
    ASSERT_EQ(writeFileAtomically(dir / "a" / "machine.json", "{}", 0600), std::nullopt);
    changed("a file replaced by renaming");
    // Append mode creates the file here and writes under its final name, without the rename used
    // in the first folder.
    std::ofstream(dir / "b" / "smc.json", std::ios::app) << "x";
    changed("a file written in place, in the second folder");
    fs::permissions(dir / "b" / "smc.json", fs::perms::owner_read);
    changed("a file's mode");
    fs::remove(dir / "a" / "machine.json");
    changed("a file removed");
    { std::ifstream(dir / "b" / "smc.json").get(); }
    EXPECT_EQ(watch.changes(), count) << "reading changes nothing";
    // The parent of the watched folders is not watched itself, so a new file in it must not count.
    std::ofstream(dir / "elsewhere.json") << "{}";
    EXPECT_EQ(watch.changes(), count) << "outside the folders";
    EXPECT_TRUE(watch.watching());
}

TEST(DirectoryWatchTest, WithoutAWatchEveryLookCountsAsAChange) {
    test::TempDir dir;
    DirectoryWatch missing({dir / "missing"});
    EXPECT_FALSE(missing.watching());
    // The two calls must differ from each other, whichever runs first. A reader that compares with
    // its last number therefore reads the files again each time and misses nothing.
    EXPECT_NE(missing.changes(), missing.changes());

    fs::create_directories(dir / "gone");
    DirectoryWatch gone({dir / "gone"});
    ASSERT_TRUE(gone.watching());
    fs::remove(dir / "gone");
    // This look takes in the removal event; its number is not needed, only the change in
    // watching() that follows.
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
    // Creating and closing 300 files queues several hundred events. This call must read until the
    // queue is empty, or the leftovers would raise the number at the next look.
    const auto after = watch.changes();
    EXPECT_GT(after, before);
    EXPECT_EQ(watch.changes(), after) << "nothing left over for the next look";
}

TEST(DirectoryWatchTest, WithinAMomentTheFirstCountAnswers) {
    test::TempDir dir;
    DirectoryWatch watch({dir.path()});
    // The argument names a moment. The first look in moment 7 fixes the answer for that moment, so
    // the file made next stays unseen until a look passes 8 or passes nothing.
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
    // Compares pointers: the same list of folders yields the very same watch object.
    EXPECT_EQ(first, second);
    EXPECT_NE(DirectoryWatch::shared({dir.path(), dir / ".."}), first) << "another set of folders";

    // A cursor remembers the number its reader saw last. After the write, mine moves once and then
    // rests; yours still holds the older number, so it moves too although the event has already
    // been taken in.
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
    // The blind watch is still held here, so getting a different object shows that it was passed
    // over and not merely that it had expired.
    EXPECT_NE(watching, blind);
    EXPECT_TRUE(watching->watching());
    // Sharing works as usual again once the watch in hand can watch.
    EXPECT_EQ(DirectoryWatch::shared({dir / "later"}), watching);
}

}  // namespace
}  // namespace pelmox

namespace pelmox {
namespace {

// Counts the watch's calls and lets a test wait for the next one.
class Told {
public:
    // Runs on the watch's thread while the test reads the count, hence the lock.
    void operator()() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    // Tests the count and not the wake-up, so a call that came before the wait still satisfies it
    // at once. Gives false after ten seconds instead of hanging the test run.
    [[nodiscard]] bool waitBeyond(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ > count; });
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(DirectoryWatchTest, ObserversAreToldOfChangesWhoeverTookThemIn) {
    test::TempDir dir;
    DirectoryWatch watch({dir.path()});
    // Shared with the callback, which holds its own copy, so the counter outlives any call still
    // in progress.
    auto told = std::make_shared<Told>();
    const auto subscription = watch.observeChanges([told] { (*told)(); });

    std::ofstream(dir / "machine.json") << "{}";
    ASSERT_TRUE(told->waitBeyond(0)) << "woken by the kernel's event";

    // Taken before the write, so that the wait below asks for a call beyond those already counted.
    const int before = told->count();
    ASSERT_EQ(writeFileAtomically(dir / "calendar.json", "{}", 0600), std::nullopt);
    watch.changes();  // a reader's look takes the events in before the watch's thread wakes
    ASSERT_TRUE(told->waitBeyond(before)) << "still told";

    const int beforeRemoval = told->count();
    fs::remove_all(dir.path());
    ASSERT_TRUE(told->waitBeyond(beforeRemoval)) << "the folder's removal is a change too";
    // Being told and the watch reporting itself blind are separate moments, so the state is
    // polled, with a limit that turns a missing change into a failure instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (watch.watching() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(watch.watching()) << "its thread saw that it can no longer watch";
}

}  // namespace
}  // namespace pelmox
