#pragma once

#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "Platform/Concurrency/Published.h"
#include "Platform/Concurrency/Signal.h"

namespace pelmox {

// How widgets take plain values from the view model and the services: they subscribe to a
// Published value or a Signal and receive it on the GUI thread, whichever thread published it.

// Runs `work` on `context`'s thread: at once when called there, else queued behind the events
// already posted to it. Queued work is dropped when `context` is destroyed first, and work for
// no context at all (QCoreApplication::instance() once the application has gone) is dropped
// at once.
template <typename Work>
void runOnGuiThread(QObject* context, Work&& work) {
    if (context == nullptr) return;
    if (QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context, std::forward<Work>(work), Qt::QueuedConnection);
}

// Subscribes `handler` to each later value of `value`, called on `context`'s thread. End the
// subscription before `context` is destroyed (declare it after the context's owner). A value
// published off the GUI thread just before the subscription ended may still arrive; an owner
// that stops before it is destroyed checks its own state in `handler`.
template <typename T, typename Handler>
[[nodiscard]] Subscription observeOnGuiThread(Published<T>& value, QObject* context,
                                              Handler handler) {
    return value.subscribe([context, handler = std::move(handler)](const T& newValue) {
        // Published on the context's thread: handled at once, without a copy of the value.
        if (context != nullptr && QThread::currentThread() == context->thread()) {
            handler(newValue);
            return;
        }
        runOnGuiThread(context, [handler, newValue] { handler(newValue); });
    });
}

}  // namespace pelmox
