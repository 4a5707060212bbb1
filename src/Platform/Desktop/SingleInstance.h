#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Platform/Desktop/Alerts.h"
#include "Platform/Files/FileLock.h"

namespace pelmox {

// One running copy of the program per user. The first copy holds an exclusive lock on a file
// in a private folder of the user's runtime folder and listens on a local socket beside it; a
// later copy finds the lock taken, asks the first one through the socket to come to the front
// and quits.
//
// The folder is made 0700 and must belong to this user, the socket is 0600, and each side
// checks that the peer runs as this user before it reads or sends a byte.
class SingleInstance {
public:
    static constexpr char lockFileName[] = "Pelmox.lock";
    static constexpr char socketFileName[] = "Pelmox.sock";
    static constexpr auto clientTimeout = std::chrono::seconds(1);

    // Called on the listener's thread for each request of a later copy.
    using RaiseHandler = std::function<void()>;

    struct Claim {
        // This is the first copy: present while it holds the lock and listens.
        std::unique_ptr<SingleInstance> instance;
        // Another copy holds the lock.
        bool anotherIsRunning = false;
        // Why neither could be told (a folder that is not ours, a socket that cannot be made);
        // the caller must not start a second recorder on a guess.
        std::string problem;
    };

    static Claim claim(const std::filesystem::path& directory, RaiseHandler onRaise);

    // What the person is told when `problem` leaves it open whether another copy runs.
    static Alert refusal(const std::string& problem);

    // Asks the copy holding the lock to come to the front; retries while it has not started
    // listening yet, up to `timeout`. True when it confirmed; `problem` says why not.
    static bool askRunningCopyToRaise(const std::filesystem::path& directory,
                                      std::chrono::milliseconds timeout, std::string* problem = nullptr);

    // Stops listening and removes the socket, then releases the lock.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    const std::filesystem::path& socketPath() const { return socketPath_; }

private:
    SingleInstance(FileLock lock, int listener, std::filesystem::path socketPath, RaiseHandler onRaise);
    void listen();
    void answer(int client);

    FileLock lock_;
    int listener_ = -1;
    int stopEvent_ = -1;
    std::filesystem::path socketPath_;
    RaiseHandler onRaise_;
    std::thread thread_;
};

}  // namespace pelmox
