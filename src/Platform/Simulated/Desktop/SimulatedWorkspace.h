#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Hardware/PropertyValue.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

class SimulatedMac;

// What the simulated Mac's workspace holds besides the hardware, the machine file's
// "workspace" object, so a person can install a tool or set a system preference by editing it:
// {"applications": {"com.example.app": "/Applications/Example.app"},
//  "files": ["/Library/LaunchDaemons/example.plist"],
//  "preferences": {"com.apple.batteryui.charging.mac": {"com.apple.batteryui.charging.mac.limit": 80}},
//  "unopenableURLs": ["x-apple-battery:"],
//  "runningApplications": ["org.gnome.Calculator"]}
// Every member is optional. `unopenableURLs` lists prefixes of URLs the system has no handler
// for; every other URL opens. `runningApplications` names the applications that run, by the
// desktop-file ID of their entries without ".desktop" (SimulatedAppLaunches).
struct SimulatedWorkspace {
    static constexpr const char* member = "workspace";

    std::map<std::string, std::string, std::less<>> applications;  // bundle id -> location
    std::set<std::string, std::less<>> files;
    PropertyDictionary preferences;  // domain -> dictionary of key -> value
    std::vector<std::string> unopenableURLs;
    std::vector<std::string> runningApplications;

    // A missing object gives the empty workspace; a member of the wrong kind throws
    // std::invalid_argument naming it.
    static SimulatedWorkspace fromJson(const nlohmann::json& machineDocument);
    // Writes the "workspace" object into `machineDocument`, keeping members it does not know.
    void writeJson(nlohmann::json& machineDocument) const;

    bool canOpen(const std::string& url) const;
};

// Reads the workspace of a simulated Mac's current machine file. A workspace that does not
// parse is logged once per distinct error and read as empty. Thread-safe.
class SimulatedWorkspaceReader {
public:
    explicit SimulatedWorkspaceReader(std::shared_ptr<SimulatedMac> mac);

    SimulatedWorkspace current() const;

    // Changes the workspace in the machine file (tests, developer tools). Throws as
    // SimulatedMac::update does.
    void update(const std::function<void(SimulatedWorkspace&)>& change);

private:
    std::shared_ptr<SimulatedMac> mac_;
    Logger log_{"com.pelmox.sim", "SimulatedWorkspace"};
    mutable std::mutex mutex_;
    mutable std::string lastError_;
};

}  // namespace pelmox
