#include "Views/Drawing/FrameTicker.h"

#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace pelmox {

// The one tick of the GUI thread; a child of the application object.
class FrameTicker::Tick final : public QObject {
  public:
    explicit Tick(QObject* application) : QObject(application) {
        timer_.setInterval(FrameTicker::intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { fire(); });
    }

    // The tick, made when first needed; none once the application object is gone.
    static Tick* shared(bool make) {
        static QPointer<Tick> tick;
        if (!tick && make && QCoreApplication::instance() != nullptr) tick = new Tick(QCoreApplication::instance());
        return tick.data();
    }

    void add(FrameTicker* ticker) {
        tickers_.push_back(ticker);
        if (!timer_.isActive()) timer_.start();
    }

    void remove(FrameTicker* ticker) {
        std::erase(tickers_, ticker);
        if (tickers_.empty()) timer_.stop();
    }

  private:
    void fire() {
        // A frame may stop or start tickers, its own or another's: each due one runs if it is
        // still active when its turn comes; one started now waits for the next tick.
        const std::vector<FrameTicker*> due = tickers_;
        for (FrameTicker* ticker : due) {
            if (std::find(tickers_.begin(), tickers_.end(), ticker) != tickers_.end()) ticker->onFrame_();
        }
    }

    QTimer timer_;
    std::vector<FrameTicker*> tickers_;
};

FrameTicker::FrameTicker(std::function<void()> onFrame) : onFrame_(std::move(onFrame)) {}

FrameTicker::~FrameTicker() { stop(); }

void FrameTicker::start() {
    if (active_) return;
    Tick* tick = Tick::shared(true);
    if (tick == nullptr) return;
    active_ = true;
    tick->add(this);
}

void FrameTicker::stop() {
    if (!active_) return;
    active_ = false;
    if (Tick* tick = Tick::shared(false)) tick->remove(this);
}

}  // namespace pelmox
