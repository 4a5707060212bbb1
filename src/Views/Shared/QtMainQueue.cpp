#include "Views/Shared/QtMainQueue.h"

#include <algorithm>
#include <chrono>

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

namespace pelmox {

QtMainQueue::QtMainQueue() : anchor_(new QObject()) {}

QtMainQueue::~QtMainQueue() {
    // The last owner may be a background thread; the anchor must go on its own thread.
    if (QThread::currentThread() == anchor_->thread()) {
        delete anchor_;
    } else {
        anchor_->deleteLater();
    }
}

void QtMainQueue::post(std::function<void()> work) {
    QMetaObject::invokeMethod(anchor_, std::move(work), Qt::QueuedConnection);
}

bool QtMainQueue::isCurrent() const { return QThread::currentThread() == anchor_->thread(); }

bool QtMainQueue::waitsForDeadlinesOf(const std::shared_ptr<Clock>& clock) const { return clock == Clock::system(); }

void QtMainQueue::postAt(MonotonicTime deadline, std::function<void()> work) {
    // Whole milliseconds, rounded up: never before the deadline.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    QTimer::singleShot(std::max(wait, std::chrono::milliseconds(0)), Qt::PreciseTimer, anchor_, std::move(work));
}

}  // namespace pelmox
