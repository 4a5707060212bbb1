/*
 * Plays the helper for onboarding tests and builds the state under test. An enabling run ends only
 * once the test has moved virtual time past its duration.
 */
#include "Support/OnboardingFixture.h"

#include "Platform/Concurrency/MainThreadAwait.h"

namespace pelmox::test {

Task<void> FakeOnboardingHelper::enable(bool) {
    ++enableCalls;
    MainThreadSleep wait(clock_, queue_, enableDuration);
    co_await wait;
    if (enableOutcome) set(enableOutcome);
}

void FakeOnboardingHelper::set(const std::function<void(HelperSetupValues&)>& change) {
    // If `change` throws, observers are not told, and a run in enable() ends with that error.
    change(current);
    changes_.emit();
}

std::shared_ptr<OnboardingState> OnboardingTest::makeState() {
    OnboardingState::Environment env;
    env.settings = &settings;
    env.helper = helper;
    env.batteryControlAvailable = [this] { return available; };
    env.clock = main.clock;
    env.mainQueue = main.mainQueue;
    auto state = std::make_shared<OnboardingState>(std::move(env));
    // Assigned before start(), so finishing during start() would be counted too.
    state->onFinished = [this] { ++finished; };
    state->start();
    return state;
}

}  // namespace pelmox::test
