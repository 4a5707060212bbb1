#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <QCoreApplication>

#include "Views/Drawing/GuiThread.h"

namespace pelmox {
namespace {

// This program makes its own application objects: the work of a clock's thread may fall due
// just after the program's application has gone, when QCoreApplication::instance() is null.
std::unique_ptr<QCoreApplication> makeApplication() {
    static int argc = 1;
    static char name[] = "gui_thread_tests";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

// Hands `work` to the application's thread from another thread, as a clock callback does.
void postFromAnotherThread(std::function<void()> work) {
    std::thread other([&] { runOnGuiThread(QCoreApplication::instance(), std::move(work)); });
    other.join();
}

TEST(GuiThreadTest, WorkFromAnotherThreadRunsOnTheApplicationsThreadWhileItExists) {
    auto application = makeApplication();
    std::atomic<bool> ranHere = false;
    const auto guiThread = std::this_thread::get_id();
    postFromAnotherThread([&] { ranHere = std::this_thread::get_id() == guiThread; });
    EXPECT_FALSE(ranHere) << "queued, not run on the posting thread";
    QCoreApplication::processEvents();
    EXPECT_TRUE(ranHere);
}

TEST(GuiThreadTest, WorkForAnApplicationThatIsGoneIsDropped) {
    makeApplication().reset();
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    std::atomic<bool> ran = false;
    postFromAnotherThread([&] { ran = true; });
    runOnGuiThread(QCoreApplication::instance(), [&] { ran = true; });
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace pelmox
