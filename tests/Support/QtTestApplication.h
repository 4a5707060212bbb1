#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "Support/Eventually.h"

class QApplication;

namespace pelmox::test {

// The process's QApplication on the offscreen platform, made on first use on the calling (the
// test's main) thread and kept until the process ends. Call it at the start of every test that
// makes widgets.
QApplication& qtApplication();

// Delivers the events posted so far, including deferred deletions, without waiting.
void processPostedEvents();

// Checks `done` until it holds, running the application's events (posted ones, deferred
// deletions, sockets, timers) between the checks, for at most `limit` of real time.
::testing::AssertionResult eventuallyProcessingEvents(const std::function<bool()>& done,
                                                      std::chrono::milliseconds limit = eventualLimit);

}  // namespace pelmox::test
