#pragma once

#include <string>
#include <vector>

#include "ViewModels/Onboarding/OnboardingStep.h"

namespace pelmox {

// What the done step says, by mode and (battery control only) whether the helper is connected.
struct DoneStepTexts {
    struct Tip {
        std::string symbol;
        std::string title;
        std::string text;
    };

    std::string title;
    std::string subtitle;
    std::string symbol;
    std::vector<Tip> tips;

    static DoneStepTexts make(OnboardingMode mode, bool helperEnabled);
};

}  // namespace pelmox
