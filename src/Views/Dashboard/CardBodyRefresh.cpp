#include "Views/Dashboard/CardBodyRefresh.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>

#include "ViewModels/PowerViewModel/RefreshCoalescer.h"

namespace pelmox {

CardBodyRefresh::CardBodyRefresh(QWidget& body, std::function<void()> refresh)
    : body_(&body),
      refresh_(std::move(refresh)),
      coalescer_(std::make_unique<RefreshCoalescer>(
          // Posted to the application object on the GUI thread, which outlives every body; the
          // coalescer drops a refresh that runs after it went.
          [](std::function<void()> work) {
              if (QObject* target = QCoreApplication::instance()) {
                  QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
              }
          },
          [this] {
              if (outOfView()) {
                  stale_ = true;
                  return;
              }
              stale_ = false;
              refresh_();
          })) {
    body.installEventFilter(this);
}

CardBodyRefresh::~CardBodyRefresh() { subscriptions_.clear(); }

void CardBodyRefresh::request() { coalescer_->request(); }

// Shown in a shown window yet clipped away entirely by the scroll area: nothing of it is seen.
// A body not shown at all (built and not yet placed) refreshes as before.
bool CardBodyRefresh::outOfView() const {
    if (!body_ || QAccessible::isActive()) return false;
    return body_->isVisible() && body_->window()->isVisible() && body_->visibleRegion().isEmpty();
}

// Scrolled back into view: the first paint asks for the figures it missed, which follow at once
// after it (a refresh may rebuild the body's children, which must not happen inside a paint).
bool CardBodyRefresh::eventFilter(QObject* watched, QEvent* event) {
    if (stale_ && watched == body_ && event->type() == QEvent::Paint) {
        stale_ = false;
        request();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pelmox
