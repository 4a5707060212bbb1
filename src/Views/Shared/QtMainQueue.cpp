#include "Views/Shared/QtMainQueue.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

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

}  // namespace pelmox
