/*
 * Reads blocked signals from a signalfd on a waiter thread, which sleeps in poll beside an eventfd
 * used for stopping. The constructor opens both descriptors, start() launches the thread, and
 * stop() wakes, joins and resets it, so the pair can be repeated. onSignal_ changes only while no
 * waiter runs; calls to start() and stop() must not overlap, since waiter_ has no lock.
 */
#include "Platform/System/TerminationSignals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace pelmox {

TerminationSignals::TerminationSignals(std::initializer_list<int> alsoHandled) {
    std::signal(SIGPIPE, SIG_IGN);
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    for (int number : alsoHandled) sigaddset(&signals_, number);
    // Blocked before the descriptor is used: an unblocked signal would take its default action
    // instead of waiting to be read.
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    signalFd_ = ::signalfd(-1, &signals_, SFD_CLOEXEC);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signalFd_ < 0 || stopFd_ < 0) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        if (signalFd_ >= 0) ::close(signalFd_);
        if (stopFd_ >= 0) ::close(stopFd_);
        throw std::system_error(error, std::generic_category(), "termination signal descriptors");
    }
}

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, std::initializer_list<int> alsoHandled)
    : TerminationSignals(alsoHandled) {
    start(std::move(onSignal));
}

TerminationSignals::~TerminationSignals() {
    stop();
    ::close(signalFd_);
    ::close(stopFd_);
}

void TerminationSignals::start(std::function<void(int)> onSignal) {
    if (waiter_.joinable()) return;
    onSignal_ = std::move(onSignal);
    waiter_ = std::thread([this] { wait(); });
}

// Must not be called from the callback, because a thread cannot join itself.
void TerminationSignals::stop() {
    if (!waiter_.joinable()) return;
    const std::uint64_t one = 1;
    // The counter stays readable until it is read, so the wake-up is not lost while the waiter is
    // busy in the callback.
    [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
    waiter_.join();
    // Consumed, so that a later start() waits again.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(stopFd_, &count, sizeof count);
    onSignal_ = nullptr;
}

void TerminationSignals::wait() {
    for (;;) {
        pollfd fds[2] = {{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the signal descriptor, so a signal still pending at a stop remains
        // queued.
        if (fds[1].revents != 0) return;
        signalfd_siginfo info{};
        if (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            onSignal_(static_cast<int>(info.ssi_signo));
        }
    }
}

}  // namespace pelmox
