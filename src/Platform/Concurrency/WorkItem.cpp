#include "Platform/Concurrency/WorkItem.h"

#include <utility>

namespace pelmox {

WorkItem::WorkItem(std::function<void()> work)
    : work_(std::make_shared<const std::function<void()>>(std::move(work))) {}

void WorkItem::perform() {
    std::shared_ptr<const std::function<void()>> work;
    {
        std::lock_guard lock(mutex_);
        work = work_;
    }
    // Holding our own reference keeps the captures alive even if the work cancels itself.
    if (work && *work) (*work)();
}

void WorkItem::cancel() {
    std::shared_ptr<const std::function<void()>> released;
    {
        std::lock_guard lock(mutex_);
        released = std::move(work_);
    }
    // `released` may hold the last reference; its captures are destroyed here, outside the lock.
}

bool WorkItem::isCancelled() const {
    std::lock_guard lock(mutex_);
    return work_ == nullptr;
}

}  // namespace pelmox
