/*
 * Exercises HelperListeningSocket::open with real Unix sockets in temporary directories: what it
 * creates, what it replaces, what it refuses to touch and what is gone once the object ends. The
 * helpers play the other parties, a dead daemon that left its socket file and a client that
 * connects. Checks on the path use lstat or symlink_status where a symbolic link must not be
 * followed.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "PelmoxHelper/HelperListeningSocket.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using test::TempDir;

// A socket file left behind by a daemon that died: bound, never listening, descriptor gone.
void leaveStaleSocket(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // bind creates the file and close does not remove it. As nothing ever listens on it, a later
    // connect fails with ECONNREFUSED.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// A connected client descriptor, or -1 with errno set.
int connectTo(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close may overwrite errno, which callers read to learn why connect failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// A client connects at `path` and the connection arrives on `socket`'s descriptor.
void expectConnectsTo(const HelperListeningSocket& socket, const std::filesystem::path& path) {
    // Connecting before accepting works on one thread, because the kernel queues the connection on
    // the listening socket.
    const int client = connectTo(path);
    ASSERT_GE(client, 0) << std::strerror(errno);
    const int accepted = ::accept(socket.fd(), nullptr, nullptr);
    EXPECT_GE(accepted, 0) << std::strerror(errno);
    if (accepted >= 0) ::close(accepted);
    ::close(client);
}

TEST(HelperListeningSocketTest, CreatesTheDirectoryAndAConnectableSocketRemovedAtTheEnd) {
    TempDir tmp;
    // Neither directory level exists yet, so open has to create both.
    const auto path = tmp / "run" / "pelmox" / "helper.sock";
    {
        const auto socket = HelperListeningSocket::open(path, ::geteuid());
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        // The mask drops the file type bits. Connecting needs write permission on the socket file,
        // hence 0666 for clients of other users.
        EXPECT_EQ(info.st_mode & 0777, 0666u);
        ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0755u);
        expectConnectsTo(socket, path);
    }
    // The socket object ended with the block above, and its file has to go with it.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    EXPECT_LT(connectTo(path), 0);
}

// A local user who swaps the fresh socket for a symbolic link gets nothing: the mode came with
// bind, and nothing is changed by path afterwards. A restrictive umask of the caller does not
// leak into the socket's mode and is back when open returns.
TEST(HelperListeningSocketTest, TheSocketsModeIsSetAtBindNotThroughThePathAfterwards) {
    TempDir tmp;
    const auto path = tmp / "helper.sock";
    const auto victim = tmp / "victim";
    std::ofstream(victim) << "secret";
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    HelperListeningSocket::Options options;
    struct stat bound {};
    // Runs between bind and the rest of open. It records the mode bind gave, then puts a link to
    // the victim file at the path.
    options.afterBind = [&] {
        ASSERT_EQ(::lstat(path.c_str(), &bound), 0);
        std::filesystem::remove(path);
        std::filesystem::create_symlink(victim, path);
    };
    // With this mask a plain bind would give at most 0700, so the 0666 expected below shows that
    // open does not use the caller's mask.
    const mode_t previous = ::umask(077);
    {
        const auto socket = HelperListeningSocket::open(path, ::geteuid(), options);
        // umask returns the mask it replaces, so this reads the caller's mask and leaves it at
        // 077.
        EXPECT_EQ(::umask(077), 077u);
    }
    ::umask(previous);
    EXPECT_TRUE(S_ISSOCK(bound.st_mode));
    EXPECT_EQ(bound.st_mode & 0777, 0666u);
    struct stat info {};
    ASSERT_EQ(::stat(victim.c_str(), &info), 0);
    // A chmod through the path would have followed the link and turned 0600 into 0666.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(HelperListeningSocketTest, AStaleSocketOfTheDaemonsUserIsReplaced) {
    TempDir tmp;
    const auto path = tmp / "helper.sock";
    leaveStaleSocket(path);
    // Confirms the starting point: the file is there, but nobody listens behind it.
    ASSERT_LT(connectTo(path), 0);
    EXPECT_EQ(errno, ECONNREFUSED);

    const auto socket = HelperListeningSocket::open(path, ::geteuid());
    expectConnectsTo(socket, path);
}

TEST(HelperListeningSocketTest, WhatIsNotOurStaleSocketIsLeftAlone) {
    TempDir tmp;
    const auto file = tmp / "file.sock";
    std::ofstream(file) << "not a socket";
    const auto foreign = tmp / "foreign.sock";
    // The file belongs to the test's own user. Its row passes a daemon uid one higher, which makes
    // it foreign without needing root.
    leaveStaleSocket(foreign);
    const auto live = tmp / "live.sock";
    // Has to stay open through the loop, or the live row would find a stale socket and replace it.
    const auto first = HelperListeningSocket::open(live, ::geteuid());

    struct Case {
        std::filesystem::path path;
        uid_t daemonUid;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {file, ::geteuid(), "exists and is not a socket"},
        {foreign, ::geteuid() + 1, "is a socket owned by uid"},
        {live, ::geteuid(), "another daemon is listening on"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        try {
            HelperListeningSocket::open(row.path, row.daemonUid);
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(row.problem), std::string::npos) << error.what();
        }
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(row.path)));
    }
    // The first letter of the text written above shows that the file was neither emptied nor
    // replaced.
    EXPECT_EQ(std::ifstream(file).rdbuf()->sgetc(), 'n');
}

}  // namespace
}  // namespace pelmox
