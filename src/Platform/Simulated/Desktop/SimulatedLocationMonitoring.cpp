/*
 * Simulates location services from a JSON file that holds one position and the authorization.
 * Queries read the file afresh, while watch() compares each new reading with remembered state to
 * find changes of authorization and entries into regions. That remembered state, the monitored
 * regions and the callbacks share one mutex. File reads are done before taking it and callbacks
 * are called after releasing it, so a callback may call back into this object.
 */
#include "Platform/Simulated/Desktop/SimulatedLocationMonitoring.h"

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>


namespace pelmox {
namespace {

using nlohmann::json;

constexpr const char* locationFileLabel = "location file";
constexpr std::array<NamedValues<LocationAuthorizationStatus>, 5> locationStatusNames{{
    {LocationAuthorizationStatus::notDetermined, "notDetermined"},
    {LocationAuthorizationStatus::restricted, "restricted"},
    {LocationAuthorizationStatus::denied, "denied"},
    {LocationAuthorizationStatus::authorizedAlways, "authorizedAlways"},
    {LocationAuthorizationStatus::authorizedWhenInUse, "authorizedWhenInUse"},
}};

[[noreturn]] void failLocationField(const char* key, const char* expected) {
    throw std::invalid_argument(std::string("location file: \"") + key + "\" must be " + expected);
}

// Null counts as absent. The limit itself is allowed: for latitude 90 passes and 90.1 is refused.
// The finite test is needed because a NaN compares false with the limit and would slip through.
// The type test comes first, since converting a non-number throws an exception that contents()
// does not catch.
std::optional<double> readCoordinate(const json& document, const char* key, double limit) {
    auto found = document.find(key);
    if (found == document.end() || found->is_null()) return std::nullopt;
    if (!found->is_number() || !std::isfinite(found->get<double>()) || std::abs(found->get<double>()) > limit) {
        failLocationField(key, "a number of degrees within range");
    }
    return found->get<double>();
}

}  // namespace

SimulatedLocationMonitoring::Contents SimulatedLocationMonitoring::fromJson(const json& document) {
    if (!document.is_object()) throw std::invalid_argument("location file: must be an object");
    Contents contents;
    contents.authorization = namedMember(document, "authorization", locationStatusNames, contents.authorization, locationFileLabel);
    contents.grantsAuthorization = boolMember(document, "grantsAuthorization", contents.grantsAuthorization, locationFileLabel);
    contents.latitude = readCoordinate(document, "latitude", 90);
    contents.longitude = readCoordinate(document, "longitude", 180);
    // A position is all or nothing, so the rest of the code never has to place a lone latitude.
    if (contents.latitude.has_value() != contents.longitude.has_value()) failLocationField("latitude", "given with a longitude");
    return contents;
}

json SimulatedLocationMonitoring::toJson(const Contents& contents) {
    json document = json::object();
    document["authorization"] = nameOf(contents.authorization, locationStatusNames);
    document["grantsAuthorization"] = contents.grantsAuthorization;
    // Half a position is left out, because fromJson() would refuse the file that held it.
    if (contents.latitude && contents.longitude) {
        document["latitude"] = *contents.latitude;
        document["longitude"] = *contents.longitude;
    }
    return document;
}

std::shared_ptr<SimulatedLocationMonitoring> SimulatedLocationMonitoring::create(const std::filesystem::path& directory,
                                                                                 std::shared_ptr<Clock> clock, SimulatedWatchMode watchMode) {
    auto monitor = std::make_shared<SimulatedLocationMonitoring>(Passkey{}, directory, std::move(clock));
    // Sets the baseline before the watch starts, so the authorization already in the file is not
    // reported as a change.
    monitor->lastAuthorization_ = monitor->contents().authorization;
    monitor->startWatch(watchMode);
    return monitor;
}

SimulatedLocationMonitoring::SimulatedLocationMonitoring(Passkey, const std::filesystem::path& directory,
                                                         std::shared_ptr<Clock> clock)
    : file_(directory / fileName, "SimulatedLocation"), clock_(std::move(clock)) {}

// Missing and refused files both give the defaults: notDetermined and no position, which makes
// every region's state unknown.
SimulatedLocationMonitoring::Contents SimulatedLocationMonitoring::contents() const {
    const auto read = file_.read();
    if (!read.document) return {};
    try {
        return fromJson(*read.document);
    } catch (const std::invalid_argument& error) {
        if (read.changed) log_.warning("{}; read as unknown", error.what());
        return {};
    }
}

void SimulatedLocationMonitoring::setCallbacks(Callbacks callbacks) {
    std::lock_guard lock(mutex_);
    callbacks_ = std::move(callbacks);
}

LocationAuthorizationStatus SimulatedLocationMonitoring::authorizationStatus() const { return contents().authorization; }

// The answer is stored in the file as it stands, keeping the position and any member this
// program does not know; a file that cannot be read is never written over.
void SimulatedLocationMonitoring::requestAlwaysAuthorization() {
    // No callback is made here. The new status differs from lastAuthorization_, so the next
    // watch() reports it, just as it does an edit by hand.
    const auto problem = file_.update([](json& document) -> std::optional<std::string> {
        Contents current;
        try {
            current = fromJson(document);
        } catch (const std::invalid_argument& error) {
            return error.what();
        }
        // Only an undecided authorization is answered; a stored denied or authorizedWhenInUse
        // stays as it is.
        if (current.authorization != LocationAuthorizationStatus::notDetermined) return std::nullopt;
        document["authorization"] = nameOf(current.grantsAuthorization ? LocationAuthorizationStatus::authorizedAlways
                                                                       : LocationAuthorizationStatus::denied,
                                           locationStatusNames);
        return std::nullopt;
    });
    if (problem) log_.error("location authorization not stored, the file is left as it is: {}", *problem);
}

void SimulatedLocationMonitoring::startMonitoring(const CircularRegion& region) {
    // The state at the start becomes the baseline, so a Mac already inside the region must leave
    // and return before an entry is reported.
    const RegionState state = stateOf(region, contents());
    std::lock_guard lock(mutex_);
    // Regions are keyed by identifier: starting one again under the same identifier replaces both
    // its circle and its remembered state.
    monitored_[region.identifier] = {region, state};
}

void SimulatedLocationMonitoring::stopMonitoring(const CircularRegion& region) {
    std::lock_guard lock(mutex_);
    monitored_.erase(region.identifier);
}

// Works for a region that is not monitored, and leaves the remembered state of a monitored one
// untouched, so asking never hides a later entry.
void SimulatedLocationMonitoring::requestState(const CircularRegion& region) {
    const RegionState state = stateOf(region, contents());
    std::function<void(const std::string&, RegionState)> callback;
    {
        std::lock_guard lock(mutex_);
        callback = callbacks_.onDetermineState;
    }
    if (callback) callback(region.identifier, state);
}

void SimulatedLocationMonitoring::write(const Contents& contents) {
    if (auto error = file_.write(toJson(contents))) throw std::runtime_error("location file: " + *error);
}

std::map<std::string, CircularRegion> SimulatedLocationMonitoring::monitoredRegions() const {
    std::lock_guard lock(mutex_);
    std::map<std::string, CircularRegion> regions;
    for (const auto& [identifier, entry] : monitored_) regions.emplace(identifier, entry.region);
    return regions;
}

// Uses the haversine formula on a sphere. One degree of latitude along a meridian gives a =
// sin²(0.5°), about 0.0000762, and a distance of about 111,195 metres.
double SimulatedLocationMonitoring::distanceMeters(double latitude1, double longitude1, double latitude2,
                                                   double longitude2) {
    constexpr double earthRadius = 6'371'000.0;
    const auto radians = [](double degrees) { return degrees * std::numbers::pi / 180.0; };
    const double dLatitude = radians(latitude2 - latitude1);
    const double dLongitude = radians(longitude2 - longitude1);
    const double a = std::pow(std::sin(dLatitude / 2), 2) +
                     std::cos(radians(latitude1)) * std::cos(radians(latitude2)) * std::pow(std::sin(dLongitude / 2), 2);
    // Rounding can push the root just above 1 for points on opposite sides of the globe, where
    // asin would return NaN; the minimum prevents that.
    return 2 * earthRadius * std::asin(std::min(1.0, std::sqrt(a)));
}

RegionState SimulatedLocationMonitoring::stateOf(const CircularRegion& region, const Contents& contents) {
    if (!contents.latitude || !contents.longitude) return RegionState::unknown;
    const double distance = distanceMeters(region.latitude, region.longitude, *contents.latitude, *contents.longitude);
    // The edge belongs to the region: with a radius of 100, a distance of 100 is inside and 100.5
    // is outside.
    return distance <= region.radiusMeters ? RegionState::inside : RegionState::outside;
}

void SimulatedLocationMonitoring::startWatch(SimulatedWatchMode mode) {
    std::weak_ptr<SimulatedLocationMonitoring> weak = weak_from_this();
    // The watch belongs to this object, so its callback holds a weak pointer and returns false
    // once the object is gone.
    watch_ = file_.watch(clock_, mode, [weak] {
        auto self = weak.lock();
        if (!self) return false;
        self->watch();
        return true;
    });
}

void SimulatedLocationMonitoring::watch() {
    const Contents current = contents();
    std::vector<std::string> entered;
    std::optional<LocationAuthorizationStatus> authorizationChange;
    Callbacks callbacks;
    {
        std::lock_guard lock(mutex_);
        if (current.authorization != lastAuthorization_) authorizationChange = current.authorization;
        lastAuthorization_ = current.authorization;
        for (auto& [identifier, entry] : monitored_) {
            const RegionState state = stateOf(entry.region, current);
            // Any earlier state but inside counts, so going from unknown to inside is an entry as
            // well.
            const bool movedIn = entry.lastState != RegionState::inside && state == RegionState::inside;
            // An unknown reading does not overwrite the remembered state: inside, unknown, inside
            // gives no second entry. The state is stored even when the entry goes unreported, so
            // an entry made while denied is not reported later when authorization arrives.
            if (state != RegionState::unknown) entry.lastState = state;
            if (movedIn && entry.region.notifyOnEntry &&
                current.authorization == LocationAuthorizationStatus::authorizedAlways) {
                entered.push_back(identifier);
            }
        }
        callbacks = callbacks_;
    }
    // The authorization goes out before the entries, so a listener hears of authorizedAlways
    // before an entry that depends on it.
    if (authorizationChange && callbacks.onAuthorizationChange) callbacks.onAuthorizationChange(*authorizationChange);
    // The entries collected in this pass are dropped without a listener; their states are already
    // stored, so they are not repeated.
    if (!callbacks.onRegionEntry) return;
    for (const auto& identifier : entered) callbacks.onRegionEntry(identifier);
}

}  // namespace pelmox
