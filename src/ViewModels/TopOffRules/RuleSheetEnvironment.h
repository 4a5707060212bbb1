#pragma once

#include <memory>

namespace pelmox {

class Clock;
class MainQueue;
class UrlOpener;

// What the geofence sheet needs beyond its callbacks: the workspace that opens System Settings
// and the clock and main queue its short-lived message waits on. Empty `urls`: the settings
// never open (the failure message shows); empty clock or queue: the message stays.
struct RuleSheetEnvironment {
    std::shared_ptr<UrlOpener> urls;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<MainQueue> mainQueue;
};

}  // namespace pelmox
