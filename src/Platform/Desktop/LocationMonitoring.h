#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pelmox {

enum class LocationAuthorizationStatus { notDetermined, restricted, denied, authorizedAlways, authorizedWhenInUse };

enum class RegionState { unknown, inside, outside };

// A circle on the Earth to watch.
struct CircularRegion {
    std::string identifier;
    double latitude = 0;       // degrees
    double longitude = 0;      // degrees
    double radiusMeters = 0;
    bool notifyOnEntry = true;
    bool notifyOnExit = false;

    bool operator==(const CircularRegion&) const = default;
};

// Region monitoring: our stand-in for the system's location manager and its delegate.
// Callbacks run on a thread of the implementation's choosing and must only hand work on; set
// them before monitoring starts.
class LocationMonitoring {
public:
    struct Callbacks {
        std::function<void(const std::string& identifier)> onRegionEntry;
        std::function<void(LocationAuthorizationStatus)> onAuthorizationChange;
        std::function<void(const std::string& identifier, RegionState)> onDetermineState;
        // No identifier when the failure names no region.
        std::function<void(const std::optional<std::string>& identifier)> onMonitoringFailed;
    };

    virtual ~LocationMonitoring() = default;

    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual LocationAuthorizationStatus authorizationStatus() const = 0;
    virtual void requestAlwaysAuthorization() = 0;
    // A region with the identifier of one already monitored replaces it.
    virtual void startMonitoring(const CircularRegion& region) = 0;
    virtual void stopMonitoring(const CircularRegion& region) = 0;
    // Answers through onDetermineState.
    virtual void requestState(const CircularRegion& region) = 0;
};

}  // namespace pelmox
