#pragma once

#include <csignal>
#include <functional>
#include <thread>

namespace pelmox {

// Turns SIGINT and SIGTERM into a callback on an ordinary thread instead of an async-signal
// handler. Construct it in main() before any other thread starts: the signals are blocked in the
// calling thread, and every thread started later inherits that mask, so only this waiter's
// thread receives them. SIGPIPE is ignored for the whole process (writes report EPIPE instead).
class TerminationSignals {
public:
    // `onSignal` runs on the waiter's thread with the signal number, once per signal received.
    explicit TerminationSignals(std::function<void(int)> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void(int)> onSignal_;
    sigset_t signals_{};
    std::thread waiter_;
};

}  // namespace pelmox
