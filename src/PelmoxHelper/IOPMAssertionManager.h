#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Logging/Logger.h"
#include "Platform/PowerManagement/PowerAssertions.h"

namespace pelmox {

// Keeps the Mac awake during a force discharge: each acquisition creates a pair of assertions
// (no idle sleep, no system sleep) that the system releases by itself after 4 hours, and keeps
// every one it created so that all can be released again, one pair or all at once.
//
// Called from the helper's SMC queue; its own queue "com.pelmox.app.helper.iopm" guards the
// bookkeeping, while the system calls run on the caller's thread.
class IOPMAssertionManager {
public:
    static constexpr const char* queueLabel = "com.pelmox.app.helper.iopm";
    static constexpr double timeoutSeconds = 14400.0;
    static constexpr const char* details = "Pelmox is force-discharging the battery to a target SoC.";

    explicit IOPMAssertionManager(std::shared_ptr<PowerAssertions> assertions);

    // The id of the idle-sleep assertion; no value when it could not be created. A failed
    // system-sleep partner leaves the idle-sleep assertion alone in force.
    std::optional<IOPMAssertionID> acquire(const std::string& reason);
    // Releases `id` and its partner; an id not held is still handed to the system once.
    void release(IOPMAssertionID id);
    // Releases every outstanding assertion in creation order, ignoring results.
    void releaseAll();

    // Every assertion created and not yet released, in creation order.
    std::vector<IOPMAssertionID> outstanding() const;

    // The properties of one assertion of the pair.
    static PropertyDictionary properties(const std::string& type, const std::string& reason, bool withDetails);

private:
    Logger log_{"com.pelmox.app.helper", "IOPMAssertion"};
    std::shared_ptr<PowerAssertions> assertions_;
    mutable SerialQueue queue_{queueLabel};
    std::vector<IOPMAssertionID> outstanding_;
    std::map<IOPMAssertionID, IOPMAssertionID> pairedSecondary_;
};

}  // namespace pelmox
