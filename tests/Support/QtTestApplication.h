#pragma once

class QApplication;

namespace pelmox::test {

// The process's QApplication on the offscreen platform, made on first use on the calling (the
// test's main) thread and kept until the process ends. Call it at the start of every test that
// makes widgets.
QApplication& qtApplication();

// Delivers the events posted so far, including deferred deletions, without waiting.
void processPostedEvents();

}  // namespace pelmox::test
