#include "Views/Dashboard/CardBodyRefresh.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include "ViewModels/PowerViewModel/RefreshCoalescer.h"

namespace pelmox {

CardBodyRefresh::CardBodyRefresh(std::function<void()> refresh)
    : coalescer_(std::make_unique<RefreshCoalescer>(
          // Posted to the application object on the GUI thread, which outlives every body; the
          // coalescer drops a refresh that runs after it went.
          [](std::function<void()> work) {
              if (QObject* target = QCoreApplication::instance()) {
                  QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
              }
          },
          std::move(refresh))) {}

CardBodyRefresh::~CardBodyRefresh() { subscriptions_.clear(); }

void CardBodyRefresh::request() { coalescer_->request(); }

}  // namespace pelmox
