/*
 * Runs SingleInstance against temporary folders, with real sockets and, in one test, a real second
 * process. A claim yields an instance, word that another copy is running, or a problem text, and
 * the tests tell these outcomes apart. While an instance lives, askRunningCopyToRaise reaches it
 * through the socket file in the same folder and the instance runs the handler given to claim. The
 * parts that need a second user run only as root, because only root can give folders away or
 * switch to another user id.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "Platform/Desktop/SingleInstance.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// Uses lstat so that a link would show its own mode and not its target's. The mask drops the file
// type but keeps the setuid, setgid and sticky bits, so a result of 0700 also proves that those
// three are off.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(SingleInstanceTest, TheFirstCopyHoldsTheFolderAndALaterOneAsksItToComeToTheFront) {
    test::TempDir dir;
    const auto folder = dir / "run/Pelmox";
    // Atomic because the handler runs on a thread of the instance while the test reads the count
    // on its own.
    std::atomic<int> raises{0};
    auto first = SingleInstance::claim(folder, [&raises] { ++raises; });
    ASSERT_TRUE(first.instance) << first.problem;
    EXPECT_FALSE(first.anotherIsRunning);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / SingleInstance::socketFileName), 0600u);
    EXPECT_TRUE(S_ISSOCK([&] {
        struct stat info {};
        ::lstat((folder / SingleInstance::socketFileName).c_str(), &info);
        return info.st_mode;
    }()));

    const auto second = SingleInstance::claim(folder, [] { FAIL() << "a later copy never listens"; });
    // Losing to a live copy is an ordinary outcome and not an error: no instance, the flag set,
    // and an empty problem. A refused folder gives the opposite, the flag clear and a problem
    // text.
    EXPECT_FALSE(second.instance);
    EXPECT_TRUE(second.anotherIsRunning);
    EXPECT_EQ(second.problem, "");

    std::string problem;
    // Asked twice to show that the listener goes on serving after its first request; the count
    // below must go from 0 to 2.
    EXPECT_TRUE(SingleInstance::askRunningCopyToRaise(folder, 1s, &problem)) << problem;
    EXPECT_TRUE(SingleInstance::askRunningCopyToRaise(folder, 1s, &problem)) << problem;
    // The first copy runs its handler before it confirms.
    EXPECT_EQ(raises.load(), 2);
}

// A copy that ended (or was killed) leaves its socket behind; the lock went with the process.
TEST(SingleInstanceTest, TheNextCopyAfterOneEndedTakesOverItsStaleSocket) {
    test::TempDir dir;
    const auto folder = dir / "Pelmox";
    { ASSERT_TRUE(SingleInstance::claim(folder, {}).instance); }
    EXPECT_FALSE(std::filesystem::exists(folder / SingleInstance::socketFileName)) << "removed on the way out";
    // A plain file is enough to stand in the way: bind fails on any path that already exists, so
    // the next claim has to clear the leftover before it can listen.
    std::ofstream(folder / SingleInstance::socketFileName) << "left by a killed copy";

    std::atomic<int> raises{0};
    auto next = SingleInstance::claim(folder, [&raises] { ++raises; });
    ASSERT_TRUE(next.instance) << next.problem;
    // The problem argument is optional and left out here.
    EXPECT_TRUE(SingleInstance::askRunningCopyToRaise(folder, 1s));
    EXPECT_EQ(raises.load(), 1);
}

// Not ours: a folder of another user (as root, the test can make one), a link in place of the
// folder, or a socket nobody answers on.
TEST(SingleInstanceTest, AFolderThatIsNotOursOrASilentPeerIsReportedNotTrusted) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "elsewhere");
    // The link's target is an ordinary folder of the same user, so the link itself is the only
    // ground for refusing it.
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "linked");
    const auto linked = SingleInstance::claim(dir / "linked", {});
    EXPECT_FALSE(linked.instance);
    EXPECT_FALSE(linked.anotherIsRunning);
    EXPECT_NE(linked.problem.find("is a symbolic link"), std::string::npos) << linked.problem;

    if (::geteuid() == 0) {
        std::filesystem::create_directories(dir / "foreign");
        // The number only has to differ from root's user id; no account with it needs to exist.
        ASSERT_EQ(::chown((dir / "foreign").c_str(), 4242, 4242), 0);
        const auto foreign = SingleInstance::claim(dir / "foreign", {});
        EXPECT_FALSE(foreign.instance);
        EXPECT_NE(foreign.problem.find("belongs to another user"), std::string::npos) << foreign.problem;
    }

    std::string problem;
    // The folder exists but holds no socket, so this is the case of nobody listening, with a short
    // timeout to bound the wait.
    EXPECT_FALSE(SingleInstance::askRunningCopyToRaise(dir / "elsewhere", 50ms, &problem));
    EXPECT_NE(problem.find("cannot reach"), std::string::npos) << problem;
}

// Even with the folder and the socket opened up, a request from another user is not answered.
TEST(SingleInstanceTest, ARequestFromAnotherUserIsIgnored) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    test::TempDir dir;
    const auto folder = dir / "Pelmox";
    std::atomic<int> raises{0};
    auto first = SingleInstance::claim(folder, [&raises] { ++raises; });
    ASSERT_TRUE(first.instance) << first.problem;
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(folder.c_str(), 0777);
    ::chmod(first.instance->socketPath().c_str(), 0777);

    // Filled in before the fork, since formatting strings is not among the calls a child of a
    // threaded process may safely make.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", first.instance->socketPath().c_str());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The exit code carries the child's result: 2 if it could not change user, 3 if it could not
    // connect, 1 if a reply came, 0 if none did. The group is changed before the user, because
    // after setuid the process no longer has the right to change it. Leaving through _exit skips
    // exit handlers and stdio buffers copied from the parent.
    if (child == 0) {
        // Only system calls from here on: the parent has threads.
        if (::setgid(4242) != 0 || ::setuid(4242) != 0) ::_exit(2);
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) ::_exit(3);
        ::send(socket, "raise\n", 6, MSG_NOSIGNAL);
        char reply[8];
        ::_exit(::recv(socket, reply, sizeof(reply), 0) > 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no meaningful exit status, so this is checked before the code
    // is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "connected, and the connection closed without a reply";
    EXPECT_EQ(raises.load(), 0);
}

}  // namespace
}  // namespace pelmox
