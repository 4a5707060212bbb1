#pragma once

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
        // Only this object holds the instance, and it is not being copied now (see above), so
        // nobody can start sharing it meanwhile.
        if (value_.use_count() != 1) value_ = std::make_shared<T>(std::as_const(*value_));
        return *value_;
    }

    // Whether two copies still share one instance (so nothing was changed in either).
    bool sharesWith(const CopyOnWrite& other) const { return value_ == other.value_; }

private:
    std::shared_ptr<T> value_;
};

}  // namespace pelmox
