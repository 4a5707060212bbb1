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
class TerminationSignals {
public:
    // `onSignal` runs on the waiter's thread with the signal number, once per signal received.
    // `alsoHandled` adds signals such as SIGABRT sent by another process; the process's own
    // abort() still ends it, since abort() unblocks the signal for its caller.
    explicit TerminationSignals(std::function<void(int)> onSignal,
                                std::initializer_list<int> alsoHandled = {});
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void(int)> onSignal_;
    sigset_t signals_{};
    std::thread waiter_;
};

}  // namespace pelmox
