#pragma once

#include "Platform/Concurrency/MainQueue.h"

class QObject;

namespace pelmox {

// The MainQueue of the Pelmox program: the Qt event loop of the GUI thread. Work is posted as a
// queued call, so it runs in posting order between the loop's other events; work still queued
// when the queue or the application goes is dropped. Create it on the GUI thread after the
// QApplication.
class QtMainQueue final : public MainQueue {
  public:
    QtMainQueue();
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    void post(std::function<void()> work) override;
    bool isCurrent() const override;
    // The system clock's deadlines are waited for by a precise timer of the GUI thread.
    bool waitsForDeadlinesOf(const std::shared_ptr<Clock>& clock) const override;
    void postAt(MonotonicTime deadline, std::function<void()> work) override;

  private:
    QObject* anchor_;  // lives on the GUI thread; deleted there
};

}  // namespace pelmox
