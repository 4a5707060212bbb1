#pragma once

#include <optional>

#include "Platform/Desktop/Updater.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// An updater that downloads and runs nothing: every check ends at once, answering from what the
// test (or nobody, in the application) set: no offer ends the cycle with "no update found"; an
// offer is shown (willShowUpdate) and its session stays open until finishSession(). Automatic
// switches live in memory. Callbacks run synchronously on the caller's thread, the main thread.
class SimulatedUpdater final : public Updater {
public:
    void setDelegate(std::weak_ptr<UpdaterDelegate> delegate) override;
    void start() override;
    void checkForUpdates() override;
    void checkForUpdatesInBackground() override;
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    void setAutomaticallyDownloadsUpdates(bool enabled) override;
    bool automaticallyDownloadsUpdates() const override { return automaticallyDownloads_; }
    void floatUpdateWindows() override { ++floatRequests_; }

    // Test controls.
    void offerUpdate(std::optional<UpdateOffer> offer) { offer_ = std::move(offer); }
    // Ends the open update session: willFinishUpdateSession, then the cycle with `error`.
    void finishSession(std::optional<UpdaterError> error = std::nullopt);
    void giveUserAttention();
    // Ends a cycle of `kind` without showing anything.
    void finishCycle(UpdateCheckKind kind, std::optional<UpdaterError> error);

    bool started() const { return started_; }
    int userChecks() const { return userChecks_; }
    int backgroundChecks() const { return backgroundChecks_; }
    int floatRequests() const { return floatRequests_; }

private:
    void runCheck(UpdateCheckKind kind);
    std::shared_ptr<UpdaterDelegate> delegate() const { return delegate_.lock(); }

    Logger log_{logSubsystem, "SimulatedUpdater"};
    std::weak_ptr<UpdaterDelegate> delegate_;
    std::optional<UpdateOffer> offer_;
    UpdateCheckKind sessionKind_ = UpdateCheckKind::background;
    bool started_ = false;
    bool automaticallyDownloads_ = false;
    int userChecks_ = 0;
    int backgroundChecks_ = 0;
    int floatRequests_ = 0;
};

}  // namespace pelmox
