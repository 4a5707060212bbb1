#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/Published.h"

namespace pelmox {

// What started an update check.
enum class UpdateCheckKind { userInitiated, background };

// "user-initiated check" or "background check", for logs.
const char* describe(UpdateCheckKind kind);

// An update the feed offers.
struct UpdateOffer {
    std::string displayVersion;

    bool operator==(const UpdateOffer&) const = default;
};

// Why an update cycle ended without installing.
struct UpdaterError {
    // The check ran and found no newer version.
    static constexpr int noUpdateFoundCode = 1001;

    int code = 0;
    std::string description;
};

// What the updater tells its owner; every call arrives on the main thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;

    // Whether scheduled checks may remind the user gently instead of opening a window at once.
    virtual bool supportsGentleScheduledUpdateReminders() const = 0;
    // The updater is about to show `offer`; `userInitiated` when a person started the check.
    virtual void willShowUpdate(const UpdateOffer& offer, bool userInitiated) = 0;
    virtual void didGiveUserAttentionToUpdate() = 0;
    // The update window and its interaction are ending.
    virtual void willFinishUpdateSession() = 0;
    virtual void willRelaunchApplication() = 0;
    // A check (and whatever followed it) ended; no error when an update was installed or taken.
    virtual void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdaterError>& error) = 0;
};

// The software-update framework's standard updater: checks a signed feed, shows its own windows
// and installs. Main thread only. Until start() it stays dormant: it cannot check and every
// request is ignored.
class Updater {
public:
    // The log subsystem of the updater's own entries.
    static constexpr const char* logSubsystem = "com.pelmox.updater";

    virtual ~Updater() = default;

    // The delegate is held weakly.
    virtual void setDelegate(std::weak_ptr<UpdaterDelegate> delegate) = 0;
    virtual void start() = 0;

    // A check with the updater's own window, as a person's action.
    virtual void checkForUpdates() = 0;
    virtual void checkForUpdatesInBackground() = 0;

    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool enabled) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;

    // Raises the updater's alert and status windows, where shown, to the floating level.
    virtual void floatUpdateWindows() = 0;

    // Published on the main thread by the updater.
    Published<bool> canCheckForUpdates{false};
    Published<bool> automaticallyChecksForUpdates{false};
};

}  // namespace pelmox
