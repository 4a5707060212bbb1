/*
 * Keeps track of the detached tasks still alive: a DetachedRun promise enters its own address in a
 * shared set when constructed and removes it when destroyed, and the count is the size of that
 * set, read under the same mutex.
 */
#include "Platform/Task.h"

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

DetachedRun runDetachedVoid(Task<void> task, std::function<void(std::exception_ptr)> onEnd) {
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        // Kept until the handler is left, so one call of onEnd serves both outcomes; a null
        // pointer means success.
        error = std::current_exception();
    }
    if (onEnd) onEnd(error);
}

}  // namespace task_detail

std::size_t liveDetachedTaskCount() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.live.size();
}

}  // namespace pelmox
