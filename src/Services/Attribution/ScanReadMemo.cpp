#include "Services/Attribution/ScanReadMemo.h"

#include <utility>

namespace pelmox {

ScanReadMemo::ScanReadMemo(std::shared_ptr<ProcessSource> source) : source_(std::move(source)) {}

void ScanReadMemo::clear() {
    std::lock_guard lock(mutex_);
    names_.clear();
    arguments_.clear();
}

// The lock is not held across the read: a second caller for the same pid at worst reads it too.
std::optional<std::string> ScanReadMemo::name(std::int32_t pid) {
    {
        std::lock_guard lock(mutex_);
        if (const auto known = names_.find(pid); known != names_.end()) return known->second;
    }
    auto name = source_->name(pid);
    std::lock_guard lock(mutex_);
    return names_.try_emplace(pid, std::move(name)).first->second;
}

std::optional<std::vector<std::string>> ScanReadMemo::arguments(std::int32_t pid) {
    {
        std::lock_guard lock(mutex_);
        if (const auto known = arguments_.find(pid); known != arguments_.end()) return known->second;
    }
    auto arguments = source_->arguments(pid);
    std::lock_guard lock(mutex_);
    return arguments_.try_emplace(pid, std::move(arguments)).first->second;
}

}  // namespace pelmox
