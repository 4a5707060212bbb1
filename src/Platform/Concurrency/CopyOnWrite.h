#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace pelmox {

// A value whose copies share one instance until one of them is changed through edit(), which
// then takes a copy of its own: for large parts of a value that is copied often and changed
// rarely. Like any value, one CopyOnWrite must not be read and edited at once; different copies
// may be used on different threads freely.
template <typename T>
class CopyOnWrite {
public:
    CopyOnWrite() : value_(std::make_shared<T>()) {}
    CopyOnWrite(T value) : value_(std::make_shared<T>(std::move(value))) {}  // NOLINT: a value

    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }

    // The value for changing, no longer shared with any copy.
    T& edit() {
        if (!soleHolder()) value_ = std::make_shared<T>(std::as_const(*value_));
        return *value_;
    }

    // Assigns `value`, in place unless a copy or a share still holds the instance.
    void replace(T value) {
        if (soleHolder()) {
            *value_ = std::move(value);
        } else {
            value_ = std::make_shared<T>(std::move(value));
        }
    }

    // The instance as it is now, for a reader elsewhere to keep: later edits leave it unchanged.
    std::shared_ptr<const T> share() const { return value_; }

    // Whether two copies still share one instance (so nothing was changed in either).
    bool sharesWith(const CopyOnWrite& other) const { return value_ == other.value_; }

private:
    // Only this object holds the instance, and it is not being copied now (see above), so nobody
    // can start sharing it meanwhile; the fence orders what the last other holder read before
    // letting go ahead of the writes that follow.
    bool soleHolder() const {
        if (value_.use_count() != 1) return false;
        std::atomic_thread_fence(std::memory_order_acquire);
        return true;
    }

    std::shared_ptr<T> value_;
};

}  // namespace pelmox
