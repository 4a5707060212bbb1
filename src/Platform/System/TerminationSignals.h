#pragma once

#include <csignal>
#include <functional>
#include <initializer_list>
#include <thread>

namespace pelmox {

// Turns SIGINT and SIGTERM (and any further signals asked for) into a callback on an ordinary
// thread instead of an async-signal handler. Construct it in main() before any other thread
// starts: the signals are blocked in the calling thread, and every thread started later inherits
// that mask, so only this waiter's thread receives them. SIGPIPE is ignored for the whole process
// (writes report EPIPE instead).
//
// The waiter reads the signals from a signal descriptor and is stopped through a descriptor of
// its own, so no signal another process can send ends the waiting.
class TerminationSignals {
public:
    // `onSignal` runs on the waiter's thread with the signal number, once per signal received.
    // `alsoHandled` adds signals such as SIGABRT sent by another process; the process's own
    // abort() still ends it, since abort() unblocks the signal for its caller. Throws
    // std::system_error when the descriptors cannot be created.
    explicit TerminationSignals(std::function<void(int)> onSignal,
                                std::initializer_list<int> alsoHandled = {});
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void wait();

    std::function<void(int)> onSignal_;
    sigset_t signals_{};
    int signalFd_ = -1;
    int stopFd_ = -1;
    std::thread waiter_;
};

}  // namespace pelmox
