#pragma once

#include "Platform/Desktop/AppLaunchSource.h"

namespace pelmox {

// Launches happen when a test or a developer tool calls launch(); observers run on that thread.
class SimulatedAppLaunchSource final : public AppLaunchSource {
public:
    [[nodiscard]] Subscription observeLaunches(std::function<void(const LaunchedApplication&)> onLaunch) override {
        return launched_.connect(std::move(onLaunch));
    }

    void launch(const LaunchedApplication& application) { launched_.emit(application); }

private:
    Signal<LaunchedApplication> launched_;
};

}  // namespace pelmox
