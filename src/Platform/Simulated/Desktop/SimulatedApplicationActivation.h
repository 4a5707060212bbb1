#pragma once

#include "Platform/Desktop/ApplicationActivation.h"

namespace pelmox {

// An application object without a Dock: keeps the policy it is given and counts activations.
// Main thread only.
class SimulatedApplicationActivation final : public ApplicationActivation {
public:
    explicit SimulatedApplicationActivation(ActivationPolicy initial = ActivationPolicy::accessory)
        : policy_(initial) {}

    ActivationPolicy activationPolicy() const override { return policy_; }
    void setActivationPolicy(ActivationPolicy policy) override { policy_ = policy; }
    void activate() override { ++activations_; }

    int activations() const { return activations_; }

private:
    ActivationPolicy policy_;
    int activations_ = 0;
};

}  // namespace pelmox
