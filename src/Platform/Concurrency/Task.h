#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace pelmox {

// An asynchronous operation written as a C++20 coroutine: `Task<int> f() { co_return 1; }`.
// Lazy: the body starts when the task is awaited (`co_await f()`, running inline up to its
// first suspension) or handed to startDetached(). The awaiting coroutine resumes right after the
// awaited one ends, on the same thread, and receives its value or its exception.
//
// Tasks hop threads only through the awaitables they await: those in MainThreadAwait.h resume
// on a MainQueue, so a task that awaits nothing else runs entirely on the main thread.
// A Task owns its coroutine until it is awaited; awaiting it twice is an error.
//
// GCC 12 destroys some temporaries of a co_await expression twice: an awaiter written as a
// prvalue operand, and an argument converted on the way into the awaited call (a lambda passed
// as a std::function). Await named awaiters, and build a Task whose arguments need converting
// in a statement of its own: `auto reply = awaitReply(..., send); co_await reply;`.
template <typename T = void>
class [[nodiscard]] Task;

namespace task_detail {

class PromiseBase {
public:
    std::suspend_always initial_suspend() const noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) const noexcept {
            return done.promise().continuation_;
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() const noexcept { return {}; }

    void unhandled_exception() noexcept { exception_ = std::current_exception(); }

    void setContinuation(std::coroutine_handle<> continuation) { continuation_ = continuation; }

protected:
    void rethrowIfFailed() const {
        if (exception_) std::rethrow_exception(exception_);
    }

private:
    std::coroutine_handle<> continuation_ = std::noop_coroutine();
    std::exception_ptr exception_;
};

template <typename T>
class Promise final : public PromiseBase {
public:
    Task<T> get_return_object() noexcept;

    template <typename Value>
        requires std::is_convertible_v<Value&&, T>
    void return_value(Value&& value) {
        value_.emplace(std::forward<Value>(value));
    }

    T takeResult() {
        rethrowIfFailed();
        return std::move(*value_);
    }

private:
    std::optional<T> value_;
};

template <>
class Promise<void> final : public PromiseBase {
public:
    Task<void> get_return_object() noexcept;
    void return_void() const noexcept {}
    void takeResult() const { rethrowIfFailed(); }
};

}  // namespace task_detail

template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = task_detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    struct Awaiter {
        Handle handle;
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) const noexcept {
            handle.promise().setContinuation(awaiting);
            return handle;
        }
        T await_resume() const { return handle.promise().takeResult(); }
    };
    Awaiter operator co_await() const& noexcept { return Awaiter{handle_}; }
    Awaiter operator co_await() const&& noexcept { return Awaiter{handle_}; }

private:
    friend class task_detail::Promise<T>;
    explicit Task(Handle handle) : handle_(handle) {}

    void reset() {
        if (handle_) std::exchange(handle_, {}).destroy();
    }

    Handle handle_;
};

namespace task_detail {

template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

// The coroutine behind startDetached(): starts at once and frees itself when it ends. While it
// is suspended it is listed in a process-wide registry, so a task that never resumes (its clock
// or queue was destroyed first) is still reachable rather than a leak.
struct DetachedRun {
    struct promise_type {
        promise_type();
        ~promise_type();
        DetachedRun get_return_object() const noexcept { return {}; }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { std::terminate(); }
    };
};

template <typename T>
DetachedRun runDetached(Task<T> task, std::function<void(std::optional<T>, std::exception_ptr)> onEnd) {
    std::optional<T> value;
    std::exception_ptr error;
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    if (onEnd) onEnd(std::move(value), error);
}

DetachedRun runDetachedVoid(Task<void> task, std::function<void(std::exception_ptr)> onEnd);

}  // namespace task_detail

// Starts `task` now, on the calling thread, without waiting for it; `onEnd` (optional) runs when
// it has ended, with its exception or none. Nothing else keeps the task: it lives until it ends.
inline void startDetached(Task<void> task, std::function<void(std::exception_ptr)> onEnd = {}) {
    task_detail::runDetachedVoid(std::move(task), std::move(onEnd));
}

// The same for a task with a value: `onEnd` gets the value, or no value and the exception.
template <typename T>
void startDetached(Task<T> task, std::function<void(std::optional<T>, std::exception_ptr)> onEnd) {
    task_detail::runDetached<T>(std::move(task), std::move(onEnd));
}

// What a thrown exception says: what() of a std::exception, else "unknown error".
std::string describeException(const std::exception_ptr& error);

// Awaits `task` and gives the description of what it threw, or none when it succeeded; for
// callers that log a failure and go on. Await it by name.
Task<std::optional<std::string>> failureOf(Task<void> task);

// Tasks started with startDetached() that have not ended yet (tests check that work winds down).
std::size_t liveDetachedTaskCount();

}  // namespace pelmox
