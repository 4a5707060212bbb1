/*
 * Creates power assertions in pairs and tracks them in two structures: a list of ids in creation
 * order and a map from each primary id to its secondary. acquire() fills both, and release() takes
 * a pair out by its primary id before asking the system to let go. The private queue covers just
 * the bookkeeping, so a slow system call never blocks it.
 */
#include "PelmoxHelper/IOPMAssertionManager.h"

#include <algorithm>

namespace pelmox {

IOPMAssertionManager::IOPMAssertionManager(std::shared_ptr<PowerAssertions> assertions)
    : assertions_(std::move(assertions)) {}

PropertyDictionary IOPMAssertionManager::properties(const std::string& type, const std::string& reason,
                                                    bool withDetails) {
    PropertyDictionary properties{
        {"AssertType", type},
        {"AssertLevel", 255},
        {"AssertName", reason},
        {"TimeoutSeconds", timeoutSeconds},
        {"TimeoutAction", "TimeoutActionRelease"},
    };
    // acquire() asks for the details text on the idle-sleep assertion and leaves it off the
    // partner.
    if (withDetails) properties["Details"] = details;
    return properties;
}

std::optional<IOPMAssertionID> IOPMAssertionManager::acquire(const std::string& reason) {
    IOPMAssertionID primary = 0;
    const IOReturn primaryStatus =
        assertions_->create(properties("PreventUserIdleSystemSleep", reason, true), primary);
    if (primaryStatus != IOReturnCode::success) {
        log_.fault("IOPMAssertionCreateWithProperties (UserIdleSystemSleep) failed: {}", primaryStatus);
        return std::nullopt;
    }
    // Recorded before the partner is attempted, so releaseAll() finds the primary even if the
    // second create fails.
    queue_.sync([&] { outstanding_.push_back(primary); });
    log_.notice("acquired IOPMAssertion id={} type=PreventUserIdleSystemSleep reason={}", primary, reason);

    // The idle assertion alone lets the system sleep on a lid close or by request; the pair
    // keeps it awake in every case.
    IOPMAssertionID secondary = 0;
    const IOReturn secondaryStatus = assertions_->create(properties("PreventSystemSleep", reason, false), secondary);
    if (secondaryStatus != IOReturnCode::success) {
        log_.error("secondary PreventSystemSleep assertion failed: {} — proceeding with idle assertion only",
                   secondaryStatus);
        // Without a map entry, a later release() of this id makes one system call and stops there.
        return primary;
    }
    // List and map change in one queue block, so a release() sees the partner in both or in
    // neither.
    queue_.sync([&] {
        outstanding_.push_back(secondary);
        pairedSecondary_[primary] = secondary;
    });
    log_.notice("acquired secondary IOPMAssertion id={} type=PreventSystemSleep paired={}", secondary, primary);
    return primary;
}

void IOPMAssertionManager::release(IOPMAssertionID id) {
    // Takes the pair out of the bookkeeping first and returns the partner for the system calls
    // below. With primary 7 paired to 8, release(7) erases 7 and 8 from the list and returns 8;
    // release(8) finds no pair and erases 8 alone. Ids are forgotten even if the system then
    // reports a failure, so they are not retried by releaseAll().
    const std::optional<IOPMAssertionID> secondary = queue_.sync([&]() -> std::optional<IOPMAssertionID> {
        std::optional<IOPMAssertionID> paired;
        if (auto it = pairedSecondary_.find(id); it != pairedSecondary_.end()) {
            paired = it->second;
            pairedSecondary_.erase(it);
        }
        std::erase(outstanding_, id);
        if (paired) std::erase(outstanding_, *paired);
        return paired;
    });
    if (const IOReturn status = assertions_->release(id); status != IOReturnCode::success) {
        log_.error("IOPMAssertionRelease({}) failed: {}", id, status);
    }
    if (!secondary) return;
    if (const IOReturn status = assertions_->release(*secondary); status != IOReturnCode::success) {
        log_.error("IOPMAssertionRelease(secondary {}) failed: {}", *secondary, status);
    } else {
        log_.notice("released paired secondary IOPMAssertion id={}", *secondary);
    }
}

void IOPMAssertionManager::releaseAll() {
    // Works on a copy so the system calls run outside the queue. Calls must not overlap with
    // acquire(): an id added between this copy and the clear below would be forgotten while still
    // in force.
    const auto ids = queue_.sync([&] { return outstanding_; });
    for (IOPMAssertionID id : ids) assertions_->release(id);
    queue_.sync([&] {
        outstanding_.clear();
        pairedSecondary_.clear();
    });
}

std::vector<IOPMAssertionID> IOPMAssertionManager::outstanding() const {
    return queue_.sync([&] { return outstanding_; });
}

}  // namespace pelmox
