#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "Platform/Concurrency/Published.h"
#include "Platform/Concurrency/Signal.h"

namespace pelmox {

class RefreshCoalescer;

// Refreshes a card body on the GUI thread once per turn of the GUI event loop after any of the values it follows
// publishes, whichever thread published; the value itself is not copied. A body its shown window
// has scrolled out of view waits until it is painted again (unless assistive technology reads the
// window), so cards nobody can see cost nothing at each reading. A refresh still queued when this
// object goes does not run; the body owns it. Main thread only, apart from the publishes.
class CardBodyRefresh : public QObject {
  public:
    CardBodyRefresh(QWidget& body, std::function<void()> refresh);
    ~CardBodyRefresh();
    CardBodyRefresh(const CardBodyRefresh&) = delete;
    CardBodyRefresh& operator=(const CardBodyRefresh&) = delete;

    template <typename T>
    void follow(Published<T>& value) {
        subscriptions_.push_back(value.subscribe([this](const T&) { request(); }));
    }

    void request();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool outOfView() const;

    QPointer<QWidget> body_;
    std::function<void()> refresh_;
    bool stale_ = false;
    std::unique_ptr<RefreshCoalescer> coalescer_;
    std::vector<Subscription> subscriptions_;  // last: end before the coalescer goes
};

}  // namespace pelmox
