#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Desktop/LocationMonitoring.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/SimulatedJsonFile.h"

namespace pelmox {

// Where the simulated Mac is: "location.json" in its directory, which a person may edit while
// the program runs to move the Mac into or out of a place:
// {"authorization": "authorizedAlways", "grantsAuthorization": true,
//  "latitude": 52.52, "longitude": 13.405}
// "authorization" is notDetermined, restricted, denied, authorizedAlways or
// authorizedWhenInUse (default notDetermined); a request while notDetermined stores
// authorizedAlways when "grantsAuthorization" (default true) holds, else denied, in the file as
// it stands. Without a position every region's state is unknown. A file that cannot be read
// (not JSON, or a member that is wrong) is logged, read as unknown and never written over.
//
// The file is looked at as the watch mode says (SimulatedJsonFile::watch: every second of the
// clock, or when the folder changes): a changed authorization is reported, and a
// monitored region the Mac moved into from outside reports an entry (only while authorized
// always, and only for regions that notify on entry; a position that appears inside a region
// whose state was unknown counts as an entry). requestState() answers at once, on the
// caller's thread; the watch's callbacks run on the clock's timer thread. Thread-safe; owned
// through shared_ptr.
class SimulatedLocationMonitoring final : public LocationMonitoring,
                                          public std::enable_shared_from_this<SimulatedLocationMonitoring> {
    struct Passkey {};

public:
    static constexpr const char* fileName = "location.json";

    struct Contents {
        LocationAuthorizationStatus authorization = LocationAuthorizationStatus::notDetermined;
        bool grantsAuthorization = true;
        std::optional<double> latitude;
        std::optional<double> longitude;
    };
    // Throws std::invalid_argument naming the member that is wrong.
    static Contents fromJson(const nlohmann::json& document);
    static nlohmann::json toJson(const Contents& contents);

    static std::shared_ptr<SimulatedLocationMonitoring> create(const std::filesystem::path& directory,
                                                               std::shared_ptr<Clock> clock,
                                                               SimulatedWatchMode watchMode = SimulatedWatchMode::everySecond);
    SimulatedLocationMonitoring(Passkey, const std::filesystem::path& directory, std::shared_ptr<Clock> clock);

    void setCallbacks(Callbacks callbacks) override;
    LocationAuthorizationStatus authorizationStatus() const override;
    void requestAlwaysAuthorization() override;
    void startMonitoring(const CircularRegion& region) override;
    void stopMonitoring(const CircularRegion& region) override;
    void requestState(const CircularRegion& region) override;

    // Rewrites the file (tests, developer tools); the watch reports what changed. Throws
    // std::runtime_error when it cannot be written.
    void write(const Contents& contents);
    std::map<std::string, CircularRegion> monitoredRegions() const;

    // Great-circle distance in metres.
    static double distanceMeters(double latitude1, double longitude1, double latitude2, double longitude2);
    static RegionState stateOf(const CircularRegion& region, const Contents& contents);

private:
    struct Monitored {
        CircularRegion region;
        RegionState lastState = RegionState::unknown;
    };

    Contents contents() const;
    void startWatch(SimulatedWatchMode mode);
    void watch();

    mutable SimulatedJsonFile file_;
    std::shared_ptr<WakeableRepetition> watch_;  // onEvents
    const std::shared_ptr<Clock> clock_;
    Logger log_{"com.pelmox.sim", "SimulatedLocation"};
    mutable std::mutex mutex_;
    Callbacks callbacks_;
    std::map<std::string, Monitored> monitored_;
    LocationAuthorizationStatus lastAuthorization_ = LocationAuthorizationStatus::notDetermined;
};

}  // namespace pelmox
