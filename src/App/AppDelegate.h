#pragma once

#include <iosfwd>
#include <memory>

#include "Platform/Files/Paths.h"

namespace pelmox {

struct AppContext;
class AppWindows;
class BatteryControlServices;
class InProcessLogStore;
class LaunchSequence;
class MainQueue;
class NotificationCenter;
class PelmoxApp;
class ProgramServices;
class ReadingServices;
class SimulatedMacServices;
class SingleInstance;

// The Pelmox application on the simulated Mac: the composition root. It makes one owner per
// subsystem (the simulated Mac, the readings, battery control, the program's services, the
// windows) over a shared context, runs their launch steps in one fixed order, each logged at
// debug level ("launch step: <name>"), hands each owner what the others made, and takes them
// down again in terminate(). Main thread only; `app` and `notifications` must outlive it.
class AppDelegate {
public:
    enum class Launch {
        running,     // run the event loop
        refused,     // not an Apple-silicon Mac, or no telling whether another copy runs: run the
                     // event loop until the alert quits it
        secondCopy,  // another copy runs and was asked to come to the front: exit 0
        failed,      // the simulated Mac cannot be opened: exit 1
    };

    AppDelegate(PelmoxApp& app, NotificationCenter& notifications, std::shared_ptr<MainQueue> mainQueue, Paths paths,
                std::shared_ptr<InProcessLogStore> inProcessLog);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The Apple-silicon gate, the single-copy check, then the launch steps. What a person at the
    // terminal is told goes to `terminal` before anything else happens: the start line of the
    // one running copy, or that another copy runs and was asked to come to the front.
    Launch launch(std::ostream& terminal);

    // Quitting: stops the monitor, stores the open session, flushes the process and agent
    // energy and closes the history, in that order. Once, after the event loop ended.
    void terminate();

private:
    enum class CopyCheck { onlyCopy, secondCopy, cannotTell };
    CopyCheck checkOnlyCopy(std::ostream& terminal);
    void addLaunchSteps(LaunchSequence& launch);
    // The reopen of the application: the dashboard comes to the front, or is built.
    void comeToFront();

    // Declared in the order they are made; each owner knows only the ones before it, and goes
    // before them.
    std::unique_ptr<AppContext> context_;
    std::unique_ptr<SimulatedMacServices> mac_;
    std::unique_ptr<ReadingServices> readings_;
    std::unique_ptr<BatteryControlServices> batteryControl_;
    std::unique_ptr<ProgramServices> services_;
    std::unique_ptr<AppWindows> windows_;
    std::unique_ptr<SingleInstance> singleInstance_;
    bool terminated_ = false;
};

}  // namespace pelmox
