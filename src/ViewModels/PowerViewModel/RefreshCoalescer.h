#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace pelmox {

// Folds many change notifications into one refresh per turn of the main loop: the first
// request() after a refresh posts one call of `refresh`; later requests before it runs add
// nothing. A refresh posted before the coalescer is destroyed does not run.
//
// request() is safe from any thread; `refresh` runs where `post` sends it (the main queue).
class RefreshCoalescer {
public:
    using Post = std::function<void(std::function<void()>)>;

    RefreshCoalescer(Post post, std::function<void()> refresh);
    ~RefreshCoalescer();
    RefreshCoalescer(const RefreshCoalescer&) = delete;
    RefreshCoalescer& operator=(const RefreshCoalescer&) = delete;

    void request();
    bool isPending() const { return state_->pending.load(); }

private:
    struct State {
        std::atomic<bool> pending{false};
        std::atomic<bool> alive{true};
        std::function<void()> refresh;
    };

    Post post_;
    std::shared_ptr<State> state_;
};

}  // namespace pelmox
