#pragma once

#include <csignal>
#include <functional>
#include <initializer_list>
#include <thread>

namespace pelmox {

// Turns SIGINT and SIGTERM (and any further signals asked for) into a callback on an ordinary
// thread instead of an async-signal handler. Construct it in main() before any other thread
// starts: the signals are blocked in the calling thread, and every thread started later inherits
// that mask, so only the waiter's thread receives them. SIGPIPE is ignored for the whole process
// (writes report EPIPE instead).
//
// The signals queue on a signal descriptor from construction on, and are delivered only while a
// waiter runs (start() to stop()): a signal that comes before start() waits for it, so a program
// can start delivering once what the callback uses exists, and stop before it goes. The waiter
// is stopped through a descriptor of its own, so no signal another process can send ends the
// waiting.
class TerminationSignals {
public:
    // `alsoHandled` adds signals such as SIGABRT sent by another process; the process's own
    // abort() still ends it, since abort() unblocks the signal for its caller. Throws
    // std::system_error when the descriptors cannot be created.
    explicit TerminationSignals(std::initializer_list<int> alsoHandled = {});
    // The same, delivering to `onSignal` at once.
    explicit TerminationSignals(std::function<void(int)> onSignal, std::initializer_list<int> alsoHandled = {});
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Starts the waiter: `onSignal` runs on its thread with the signal number, once per signal
    // received, the ones that came before included. Call once per stop().
    void start(std::function<void(int)> onSignal);
    // Stops the waiter and waits for it; a callback that runs finishes first. Signals after
    // that queue again. Without a waiter it does nothing.
    void stop();

    // Delivers from its construction to its destruction: declared after what the callback uses,
    // it stops delivering before that goes.
    class Delivery {
    public:
        Delivery(TerminationSignals& signals, std::function<void(int)> onSignal) : signals_(signals) {
            signals_.start(std::move(onSignal));
        }
        ~Delivery() { signals_.stop(); }
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

    private:
        TerminationSignals& signals_;
    };

private:
    void wait();

    std::function<void(int)> onSignal_;
    sigset_t signals_{};
    int signalFd_ = -1;
    int stopFd_ = -1;
    std::thread waiter_;
};

}  // namespace pelmox
