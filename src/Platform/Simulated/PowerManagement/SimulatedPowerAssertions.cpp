/*
 * Keeps power assertions in memory, with failures that tests can queue and records they can read
 * back. create takes a queued failure, refuses bad properties or stores the assertion under a new
 * id; release works likewise with a queue of its own. An assertion that asks to be released on
 * timeout is also handed to the clock, which later runs expire.
 */
#include "Platform/Simulated/PowerManagement/SimulatedPowerAssertions.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pelmox {

// Owned by the object and held weakly by the timers, so a timer that fires after the object is
// gone finds nothing and returns.
struct SimulatedPowerAssertions::State {
    mutable std::mutex mutex;
    // Goes up by one per stored assertion; a failed create takes no number. Release does not give
    // an id back, so a late timer cannot remove a newer assertion.
    IOPMAssertionID nextID = 100;
    std::vector<SimulatedAssertion> held;
    std::deque<IOReturn> createFailures;
    std::deque<IOReturn> releaseFailures;
    std::vector<IOPMAssertionID> releaseCalls;
    std::vector<IOPMAssertionID> timedOut;
    int createCalls = 0;
};

namespace {

bool knownType(const std::string& type) {
    return type == "PreventUserIdleSystemSleep" || type == "PreventSystemSleep";
}

// Type, name and level are required, and the type must be a known one; details and timeout may be
// absent.
std::optional<SimulatedAssertion> parse(const PropertyDictionary& properties) {
    auto type = stringProperty(properties, "AssertType");
    auto name = stringProperty(properties, "AssertName");
    auto level = integerProperty(properties, "AssertLevel");
    if (!type || !knownType(*type) || !name || !level) return std::nullopt;
    SimulatedAssertion assertion;
    assertion.type = *type;
    assertion.name = *name;
    assertion.level = *level;
    assertion.details = stringProperty(properties, "Details");
    auto timeout = doubleProperty(properties, "TimeoutSeconds");
    // A zero, negative, infinite or NaN timeout counts as none: with -5 the assertion stays held
    // until it is released.
    if (timeout && std::isfinite(*timeout) && *timeout > 0) assertion.timeoutSeconds = timeout;
    // An absent action compares unequal to the text, so it gives false.
    assertion.releaseOnTimeout =
        stringProperty(properties, "TimeoutAction") == "TimeoutActionRelease";
    return assertion;
}

}  // namespace

SimulatedPowerAssertions::SimulatedPowerAssertions(std::shared_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : Clock::system()), state_(std::make_shared<State>()) {}

IOReturn SimulatedPowerAssertions::create(const PropertyDictionary& properties,
                                          IOPMAssertionID& id) {
    auto assertion = parse(properties);
    {
        std::lock_guard lock(state_->mutex);
        ++state_->createCalls;
        // Comes before the argument check, so even a call with bad properties uses up a queued
        // failure. After failNextCreates(status, 2), two calls fail and the third is judged on its
        // properties. `id` is left untouched on failure.
        if (!state_->createFailures.empty()) {
            const IOReturn status = state_->createFailures.front();
            state_->createFailures.pop_front();
            return status;
        }
        if (!assertion) return IOReturnCode::badArgument;
        assertion->id = state_->nextID++;
        state_->held.push_back(*assertion);
    }
    id = assertion->id;
    const auto delay =
        assertion->timeoutSeconds ? durationFromSeconds(*assertion->timeoutSeconds) : std::nullopt;
    // With any other timeout action no timer is set, and the assertion stays held past its
    // timeout.
    if (delay && assertion->releaseOnTimeout) {
        std::weak_ptr<State> weakState = state_;
        // Scheduled after the lock is released, since expire takes the same mutex.
        clock_->callAfter(
            *delay, [weakState, assertionID = assertion->id] { expire(weakState, assertionID); });
    }
    return IOReturnCode::success;
}

IOReturn SimulatedPowerAssertions::release(IOPMAssertionID id) {
    std::lock_guard lock(state_->mutex);
    // Recorded first, so failed calls and unknown ids are listed too.
    state_->releaseCalls.push_back(id);
    // A queued failure leaves the assertion held, so the caller can release it again.
    if (!state_->releaseFailures.empty()) {
        const IOReturn status = state_->releaseFailures.front();
        state_->releaseFailures.pop_front();
        return status;
    }
    auto it = std::find_if(state_->held.begin(), state_->held.end(),
                           [id](const auto& a) { return a.id == id; });
    // Also the answer to a second release, or to one that comes after the timeout.
    if (it == state_->held.end()) return IOReturnCode::badArgument;
    state_->held.erase(it);
    return IOReturnCode::success;
}

void SimulatedPowerAssertions::expire(const std::weak_ptr<State>& weakState, IOPMAssertionID id) {
    auto state = weakState.lock();
    if (!state) return;
    std::lock_guard lock(state->mutex);
    auto it = std::find_if(state->held.begin(), state->held.end(),
                           [id](const auto& a) { return a.id == id; });
    // Release does not cancel the timer, so an assertion released in time ends up here and is not
    // listed as timed out.
    if (it == state->held.end()) return;
    state->held.erase(it);
    state->timedOut.push_back(id);
}

void SimulatedPowerAssertions::failNextCreates(IOReturn status, int count) {
    std::lock_guard lock(state_->mutex);
    // Adds to failures still queued: two calls with counts 1 and 2 fail the next three creates. A
    // count of zero or less adds none.
    for (int i = 0; i < count; ++i) state_->createFailures.push_back(status);
}

void SimulatedPowerAssertions::failNextReleases(IOReturn status, int count) {
    std::lock_guard lock(state_->mutex);
    for (int i = 0; i < count; ++i) state_->releaseFailures.push_back(status);
}

std::vector<SimulatedAssertion> SimulatedPowerAssertions::held() const {
    std::lock_guard lock(state_->mutex);
    return state_->held;
}

std::vector<IOPMAssertionID> SimulatedPowerAssertions::releaseCalls() const {
    std::lock_guard lock(state_->mutex);
    return state_->releaseCalls;
}

std::vector<IOPMAssertionID> SimulatedPowerAssertions::timedOut() const {
    std::lock_guard lock(state_->mutex);
    return state_->timedOut;
}

int SimulatedPowerAssertions::createCalls() const {
    std::lock_guard lock(state_->mutex);
    return state_->createCalls;
}

}  // namespace pelmox
