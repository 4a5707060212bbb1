#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace pelmox {

// A unit of work that can be cancelled before it runs. Shared between whoever schedules it and
// whoever may cancel it (std::shared_ptr<WorkItem>). All members are safe from any thread.
class WorkItem {
public:
    explicit WorkItem(std::function<void()> work);
    WorkItem(const WorkItem&) = delete;
    WorkItem& operator=(const WorkItem&) = delete;

    // Runs the work on the calling thread, unless cancelled. May run more than once.
    void perform();

    // Prevents every later perform(); a perform() already running finishes. Releases the
    // work's captures once no perform() holds them. Safe from inside the work itself.
    void cancel();

    bool isCancelled() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const std::function<void()>> work_;
};

}  // namespace pelmox
