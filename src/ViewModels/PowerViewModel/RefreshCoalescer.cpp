#include "ViewModels/PowerViewModel/RefreshCoalescer.h"

#include <utility>

namespace pelmox {

RefreshCoalescer::RefreshCoalescer(Post post, std::function<void()> refresh)
    : post_(std::move(post)), state_(std::make_shared<State>()) {
    state_->refresh = std::move(refresh);
}

RefreshCoalescer::~RefreshCoalescer() { state_->alive.store(false); }

void RefreshCoalescer::request() {
    if (state_->pending.exchange(true)) return;
    post_([state = state_] {
        // Cleared first: a change made by the refresh itself asks for the next one.
        state->pending.store(false);
        if (state->alive.load()) state->refresh();
    });
}

}  // namespace pelmox
