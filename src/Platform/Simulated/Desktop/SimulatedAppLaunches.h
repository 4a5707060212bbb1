#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Desktop/AppLaunchSource.h"
#include "Platform/Simulated/Desktop/SimulatedWorkspace.h"

namespace pelmox {

class SimulatedMac;

// Launches of applications on the simulated Mac. The machine file's workspace lists the
// applications that run, by the identity their desktop entries give them
// ({"workspace": {"runningApplications": ["org.gnome.Calculator"]}}); one that joins the list has
// launched, and is reported by that identity with the name of its entry in `applicationFolders`
// (none when no entry is found). Those listed when the source starts were running already.
//
// Each change of the machine is looked at on `executor` (reading the workspace and the entries
// is file work), and observers run there. Create with start(); what it registers holds it weakly.
class SimulatedAppLaunches final : public AppLaunchSource, public std::enable_shared_from_this<SimulatedAppLaunches> {
    struct Passkey {};

public:
    static std::shared_ptr<SimulatedAppLaunches> start(std::shared_ptr<SimulatedMac> mac,
                                                       std::vector<std::filesystem::path> applicationFolders,
                                                       std::shared_ptr<BackgroundExecutor> executor);
    SimulatedAppLaunches(Passkey, std::shared_ptr<SimulatedMac> mac,
                         std::vector<std::filesystem::path> applicationFolders,
                         std::shared_ptr<BackgroundExecutor> executor);

    [[nodiscard]] Subscription observeLaunches(std::function<void(const LaunchedApplication&)> onLaunch) override;

    // Reads the workspace now and reports what joined the list since the last look (tests,
    // and every change of the machine).
    void look();

private:
    std::vector<std::string> newlyRunning();

    SimulatedWorkspaceReader workspace_;
    std::shared_ptr<SimulatedMac> mac_;
    std::vector<std::filesystem::path> folders_;
    std::shared_ptr<BackgroundExecutor> executor_;
    std::mutex mutex_;
    std::set<std::string, std::less<>> running_;
    Signal<LaunchedApplication> launched_;
    Subscription machineObservation_;
};

}  // namespace pelmox
