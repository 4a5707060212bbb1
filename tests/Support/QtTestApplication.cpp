#include "Support/QtTestApplication.h"

#include <cstdlib>

#include <QApplication>
#include <QFont>
#include <QTest>

// LeakSanitizer reads this at start-up. Fontconfig keeps its pattern caches, filled when Qt
// first lays out text, for the whole process and never frees them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace pelmox::test {

QApplication& qtApplication() {
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "pelmox-tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *application;
}

void processPostedEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

::testing::AssertionResult eventuallyProcessingEvents(const std::function<bool()>& done,
                                                      std::chrono::milliseconds limit) {
    return eventually(done, limit, [] { QTest::qWait(10); });
}

}  // namespace pelmox::test
