/*
 * Runs tasks that nobody awaits and turns task failures into values. A detached run's promise
 * enters itself in a locked registry while it exists, which is what liveDetachedTaskCount()
 * counts.
 */
#include "Platform/Concurrency/Task.h"

#include <mutex>
#include <unordered_set>

namespace pelmox {
namespace {

struct DetachedRegistry {
    std::mutex mutex;
    std::unordered_set<const void*> live;
};

// Never destroyed: detached tasks may still end during static destruction.
DetachedRegistry& registry() {
    static auto* instance = new DetachedRegistry;
    return *instance;
}

}  // namespace

namespace task_detail {

DetachedRun::promise_type::promise_type() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.live.insert(this);
}

DetachedRun::promise_type::~promise_type() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.live.erase(this);
}

// Taken by value so that the coroutine frame owns both the task and the callback until the run
// ends.
DetachedRun runDetachedVoid(Task<void> task, std::function<void(std::exception_ptr)> onEnd) {
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    // Stays outside the try block so that an exception thrown by onEnd is not mistaken for the
    // task's. The error is null on success.
    if (onEnd) onEnd(error);
}

}  // namespace task_detail

// The pointer must not be null, as rethrowing a null one is undefined.
std::string describeException(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "unknown error";
    }
}

// Gives nullopt on success; a thrown std::runtime_error("disk full") gives "disk full", a thrown
// int "unknown error".
Task<std::optional<std::string>> failureOf(Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        co_return describeException(std::current_exception());
    }
    co_return std::nullopt;
}

std::size_t liveDetachedTaskCount() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.live.size();
}

}  // namespace pelmox
