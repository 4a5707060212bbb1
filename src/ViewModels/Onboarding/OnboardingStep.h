#pragma once

#include <string_view>
#include <vector>

namespace pelmox {

// The steps of the set-up window, in flow order; a later step has a greater value.
enum class OnboardingStep { welcome = 0, permissionsOverview = 1, batteryControl = 2, launchAtLogin = 3, done = 4 };

// "Welcome", "Permissions", "Battery Control", "Launch", "Done".
std::string_view shortTitle(OnboardingStep step);

enum class OnboardingMode { full, batteryControlOnly };

// The steps of `mode`, in order: every step in full mode; battery control and done otherwise.
std::vector<OnboardingStep> flowSteps(OnboardingMode mode);

}  // namespace pelmox
