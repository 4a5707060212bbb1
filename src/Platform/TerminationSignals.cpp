/*
 * Blocks the chosen signals and takes them with sigwait on one thread, which calls onSignal_ until
 * the destructor's wake signal ends the loop. SIGUSR2 is reserved for that and cannot be delivered
 * through alsoHandled.
 */
#include "Platform/TerminationSignals.h"

#include <pthread.h>

#include <cerrno>

namespace pelmox {
namespace {

// Not a termination signal: wakes the waiter so the destructor can join it.
constexpr int kWakeSignal = SIGUSR2;

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal,
                                       std::initializer_list<int> alsoHandled)
    : onSignal_(std::move(onSignal)) {
    std::signal(SIGPIPE, SIG_IGN);
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    for (int number : alsoHandled) sigaddset(&signals_, number);
    sigaddset(&signals_, kWakeSignal);
    // Comes before the thread starts, so that the waiter inherits the blocked mask sigwait needs.
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    waiter_ = std::thread([this] {
        for (;;) {
            int received = 0;
            if (sigwait(&signals_, &received) != 0) continue;
            if (received == kWakeSignal) return;
            onSignal_(received);
        }
    });
}

TerminationSignals::~TerminationSignals() {
    // Blocked in the waiter, the signal stays pending if the callback is still running.
    pthread_kill(waiter_.native_handle(), kWakeSignal);
    waiter_.join();
}

}  // namespace pelmox
