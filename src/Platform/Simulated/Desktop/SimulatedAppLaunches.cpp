/*
 * Turns the running list of the simulated machine into launch events by comparing each reading
 * with the one before. A change of the machine queues a task on the executor, and that task calls
 * look(), which emits one launch for each identifier that has joined. The set from the last
 * reading is shared by all looks and guarded by the mutex.
 */
#include "Platform/Simulated/Desktop/SimulatedAppLaunches.h"

#include "Platform/Desktop/DesktopEntry.h"
#include "Platform/Simulated/SimulatedMac.h"

namespace pelmox {

std::shared_ptr<SimulatedAppLaunches> SimulatedAppLaunches::start(std::shared_ptr<SimulatedMac> mac,
                                                                  std::vector<std::filesystem::path> applicationFolders,
                                                                  std::shared_ptr<BackgroundExecutor> executor) {
    auto launches = std::make_shared<SimulatedAppLaunches>(Passkey{}, std::move(mac), std::move(applicationFolders),
                                                           std::move(executor));
    // Fills running_ before the subscription exists; without it the first change would report the
    // whole list as launches.
    launches->newlyRunning();  // what runs already was launched before
    const std::weak_ptr<SimulatedAppLaunches> weak = launches;
    // The subscription is a member of this object, so a strong pointer in its callback would keep
    // the object alive. The queued task locks again because the object may be gone by then.
    launches->machineObservation_ = launches->mac_->observeMachineChanges([weak] {
        const auto self = weak.lock();
        if (!self) return;
        self->executor_->run([weak] {
            if (const auto current = weak.lock()) current->look();
        });
    });
    return launches;
}

SimulatedAppLaunches::SimulatedAppLaunches(Passkey, std::shared_ptr<SimulatedMac> mac,
                                           std::vector<std::filesystem::path> applicationFolders,
                                           std::shared_ptr<BackgroundExecutor> executor)
    : workspace_(mac), mac_(std::move(mac)), folders_(std::move(applicationFolders)), executor_(std::move(executor)) {}

Subscription SimulatedAppLaunches::observeLaunches(std::function<void(const LaunchedApplication&)> onLaunch) {
    return launched_.connect(std::move(onLaunch));
}

// Stores the new set as it compares: after {A, B}, a reading of {B, C} returns C, and A counts as
// new if it comes back.
std::vector<std::string> SimulatedAppLaunches::newlyRunning() {
    const SimulatedWorkspace workspace = workspace_.current();
    std::set<std::string, std::less<>> now(workspace.runningApplications.begin(), workspace.runningApplications.end());
    std::vector<std::string> joined;
    const std::lock_guard lock(mutex_);
    for (const auto& id : now) {
        if (!running_.contains(id)) joined.push_back(id);
    }
    running_ = std::move(now);
    return joined;
}

void SimulatedAppLaunches::look() {
    for (const std::string& id : newlyRunning()) {
        LaunchedApplication launch;
        launch.bundleID = id;
        if (const auto entry = DesktopEntries::find(id, folders_)) launch.localizedName = entry->name;
        // The mutex is already released here, so an observer may call look() itself.
        launched_.emit(launch);
    }
}

}  // namespace pelmox
