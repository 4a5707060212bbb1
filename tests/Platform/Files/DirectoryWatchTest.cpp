/*
 * Drives a folder watch through real file operations and looks at the number it hands out, at the
 * sharing of one watch between readers, and at its callbacks. A look takes waiting kernel events
 * in and answers with the current number, which a reader compares with the one it saw last. The
 * watch's thread competes with such looks for the same events. The final test removes that race by
 * parking the thread inside an observer while the test itself takes the events in.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <fstream>
#include <string>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/DirectoryWatch.h"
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
    // The starting point for the steps below; whatever was counted before it does not matter.
    auto count = watch.changes();
    EXPECT_EQ(watch.changes(), count) << "nothing happened";

    // Compares with the last number and then adopts the new one, so an earlier step's rise cannot
    // pass for a later one's. How far the number rises is left open.
    const auto changed = [&](const char* what) {
        const auto now = watch.changes();
        EXPECT_GT(now, count) << what;
        count = now;
    };
    // The file is written under a temporary name and renamed into place, so a watch that noticed
    // only writes to existing names would miss it.
    ASSERT_EQ(writeFileAtomically(dir / "a" / "machine.json", "{}", 0600), std::nullopt);
    changed("a file replaced by renaming");
    std::ofstream(dir / "b" / "smc.json", std::ios::app) << "x";
    changed("a file written in place, in the second folder");
    // A mode change touches no content, yet it can decide whether a reader may open the file, so
    // it counts.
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
    // With no watch there is no way to know that nothing happened, so the number moves on at each
    // call and readers fall back to reading every time.
    EXPECT_NE(missing.changes(), missing.changes());

    fs::create_directories(dir / "gone");
    DirectoryWatch gone({dir / "gone"});
    ASSERT_TRUE(gone.watching());
    fs::remove(dir / "gone");
    // Called for its effect: the removal is among the waiting events, and taking it in ends the
    // watch.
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
    // A rise here would mean that the look above had stopped after one buffer of events.
    EXPECT_EQ(watch.changes(), after) << "nothing left over for the next look";
}

TEST(DirectoryWatchTest, WithinAMomentTheFirstCountAnswers) {
    test::TempDir dir;
    DirectoryWatch watch({dir.path()});
    // Looks that pass the same number get one answer, here for moment 7. The write that follows
    // shows only at moment 8, and the second write shows at once because that look passes no
    // moment.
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
    // The list of folders as a whole decides what is shared; one folder in common is not enough.
    EXPECT_NE(DirectoryWatch::shared({dir.path(), dir / ".."}), first) << "another set of folders";

    DirectoryWatchCursor mine;
    DirectoryWatchCursor yours;
    EXPECT_TRUE(mine.moved(first->changes())) << "a first look always looks";
    EXPECT_TRUE(yours.moved(second->changes()));
    std::ofstream(dir / "machine.json") << "{}";
    // The event is consumed by this look, but the number it raised stays up. That is why the other
    // cursor, still at the old number, reports a move afterwards.
    EXPECT_TRUE(mine.moved(first->changes()));
    EXPECT_FALSE(mine.moved(first->changes()));
    EXPECT_TRUE(yours.moved(second->changes())) << "my look took the event in, yours still sees it";
    EXPECT_FALSE(yours.moved(second->changes()));
}

TEST(DirectoryWatchTest, AWatchThatCannotWatchIsNotSharedAgain) {
    test::TempDir dir;
    // A folder that does not exist still yields a watch object, never null in this use, which only
    // reports that it is not watching.
    const auto blind = DirectoryWatch::shared({dir / "later"});
    EXPECT_FALSE(blind->watching());
    fs::create_directories(dir / "later");
    const auto watching = DirectoryWatch::shared({dir / "later"});
    // Handing the blind one out again would leave later readers without a watch even though the
    // folder now exists.
    EXPECT_NE(watching, blind);
    EXPECT_TRUE(watching->watching());
    EXPECT_EQ(DirectoryWatch::shared({dir / "later"}), watching);
}

}  // namespace
}  // namespace pelmox

namespace pelmox {
namespace {

// The watch's observer, which can be held inside a call while the test changes the folder.
class HeldObserver {
public:
    // Counts the call first and then blocks while held. The wait gives up the mutex, so the test
    // can still see the call and release it from its own thread.
    void operator()() {
        std::unique_lock lock(mutex_);
        ++calls_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !holding_; });
    }
    // Counts from the start of the test, so the numbers 1 to 4 used below are totals and not calls
    // since the last wait.
    [[nodiscard]] bool waitForCalls(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_ >= count; });
    }
    // Affects a call only when it reaches its wait, so it has to be set before the change that
    // triggers the call.
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }

private:
    // Guards both fields below; the one condition variable serves the waiting test and the held
    // call alike, which is why both sides use notify_all.
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    bool holding_ = false;
};

// While the observer is busy, a reader's look takes the next events in before the watch's
// thread can; the observer must still hear of them, and of the watch going blind.
TEST(DirectoryWatchTest, ObserversHearOfWhatALookTookInAndOfGoingBlind) {
    test::TempDir dir;
    DirectoryWatch watch({dir.path()});
    auto observer = std::make_shared<HeldObserver>();
    const auto subscription = watch.observeChanges([observer] { (*observer)(); });

    // Held before the write, so that the call this write causes is certain to stop inside the
    // observer.
    observer->hold();
    std::ofstream(dir / "machine.json") << "{}";
    ASSERT_TRUE(observer->waitForCalls(1)) << "woken by the kernel's event";
    ASSERT_EQ(writeFileAtomically(dir / "calendar.json", "{}", 0600), std::nullopt);
    // With the watch's thread stuck in the observer, only this look can take the second file's
    // events in. Once released, the thread finds nothing in the kernel's queue and has to learn of
    // the change from the watch itself.
    watch.changes();
    observer->release();
    EXPECT_TRUE(observer->waitForCalls(2)) << "told of what the look took in";

    observer->hold();
    std::ofstream(dir / "location.json") << "{}";
    ASSERT_TRUE(observer->waitForCalls(3));
    // The same arrangement for the end of the watch: this time the look takes in the removal, and
    // the released thread must still make one more call although no further event will come.
    fs::remove_all(dir.path());
    watch.changes();
    EXPECT_FALSE(watch.watching());
    observer->release();
    EXPECT_TRUE(observer->waitForCalls(4)) << "told that it went blind";
}

}  // namespace
}  // namespace pelmox
