#include "Views/Drawing/GuiFrameSchedule.h"

#include <chrono>
#include <algorithm>
#include <functional>
#include <utility>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "Views/Drawing/GuiThread.h"

namespace pelmox {
namespace {

// The waiting frame and its timer; a child of the context, so it goes with it.
class FrameTimer final : public QObject {
  public:
    explicit FrameTimer(QObject& context) : QObject(&context) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            // Taken first: the frame asks for the next one.
            auto work = std::move(work_);
            work_ = nullptr;
            if (work) work();
        });
    }

    void schedule(MonotonicTime deadline, std::function<void()> work) {
        work_ = std::move(work);
        // Whole milliseconds, rounded up: never before the deadline.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        timer_.start(std::max(wait, std::chrono::milliseconds(0)));
    }

  private:
    QTimer timer_;
    std::function<void()> work_;
};

}  // namespace

AnimationTimeline::Schedule guiFrameSchedule(QObject& context, const std::shared_ptr<Clock>& clock) {
    if (clock == Clock::system()) {
        QPointer<FrameTimer> timer = new FrameTimer(context);
        return [timer](MonotonicTime deadline, std::weak_ptr<void>, std::function<void()> work) {
            if (timer) timer->schedule(deadline, std::move(work));
        };
    }
    // The application object outlives every widget; a frame whose timeline is gone does nothing.
    return AnimationTimeline::throughClock(clock, [](std::function<void()> work) {
        runOnGuiThread(QCoreApplication::instance(), std::move(work));
    });
}

}  // namespace pelmox
