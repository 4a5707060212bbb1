#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "Platform/PowerManagement/PowerAssertions.h"

namespace pelmox {

// One assertion the simulated system holds, as a system tool would list it.
struct SimulatedAssertion {
    IOPMAssertionID id = 0;
    std::string type;  // "AssertType"
    std::string name;  // "AssertName"
    std::int64_t level = 0;
    std::optional<std::string> details;
    std::optional<double> timeoutSeconds;
    bool releaseOnTimeout = false;

    bool operator==(const SimulatedAssertion&) const = default;
};

// The power-management assertions of the simulated Mac. Held in memory, so they end with the
// process as real ones do. An assertion with "TimeoutSeconds" and "TimeoutAction"
// "TimeoutActionRelease" is released by the clock when its time runs out.
//
// create() answers badArgument for an unknown "AssertType", a missing "AssertName" or a level
// other than an integer; release() answers badArgument for an id it does not hold. Failure
// injection for tests: refused creates and releases. Every call is recorded. Thread-safe.
class SimulatedPowerAssertions final : public PowerAssertions {
public:
    explicit SimulatedPowerAssertions(std::shared_ptr<Clock> clock = Clock::system());

    IOReturn create(const PropertyDictionary& properties, IOPMAssertionID& id) override;
    IOReturn release(IOPMAssertionID id) override;

    // The next `count` creates answer `status` and create nothing.
    void failNextCreates(IOReturn status, int count = 1);
    // The next `count` releases answer `status`; the assertion stays held.
    void failNextReleases(IOReturn status, int count = 1);

    std::vector<SimulatedAssertion> held() const;
    // Every id handed to release(), in call order, whatever it answered.
    std::vector<IOPMAssertionID> releaseCalls() const;
    // Ids the system released because their timeout ran out, in order.
    std::vector<IOPMAssertionID> timedOut() const;
    int createCalls() const;

private:
    struct State;
    static void expire(const std::weak_ptr<State>& weakState, IOPMAssertionID id);

    std::shared_ptr<Clock> clock_;
    std::shared_ptr<State> state_;
};

}  // namespace pelmox
