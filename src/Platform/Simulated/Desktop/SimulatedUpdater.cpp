/*
 * Answers update checks from the offer held in memory and reports to a weakly held delegate, if it
 * still lives. Both kinds of check go through runCheck, which either ends the cycle at once or
 * opens a session for finishSession to close. Until start has run, checks and changes of the
 * automatic switches are ignored.
 */
#include "Platform/Simulated/Desktop/SimulatedUpdater.h"

namespace pelmox {

void SimulatedUpdater::setDelegate(std::weak_ptr<UpdaterDelegate> delegate) { delegate_ = std::move(delegate); }

void SimulatedUpdater::start() {
    started_ = true;
    canCheckForUpdates.setIfChanged(true);
}

void SimulatedUpdater::checkForUpdates() {
    if (!started_) return;
    ++userChecks_;
    runCheck(UpdateCheckKind::userInitiated);
}

void SimulatedUpdater::checkForUpdatesInBackground() {
    if (!started_) return;
    ++backgroundChecks_;
    runCheck(UpdateCheckKind::background);
}

void SimulatedUpdater::setAutomaticallyChecksForUpdates(bool enabled) {
    if (!started_) return;
    automaticallyChecksForUpdates.setIfChanged(enabled);
}

void SimulatedUpdater::setAutomaticallyDownloadsUpdates(bool enabled) {
    if (!started_) return;
    automaticallyDownloads_ = enabled;
}

void SimulatedUpdater::runCheck(UpdateCheckKind kind) {
    log_.info("{}: {}", describe(kind), offer_ ? "offering " + offer_->displayVersion : std::string("no update"));
    if (!offer_) {
        finishCycle(kind, UpdaterError{UpdaterError::noUpdateFoundCode, "You're up to date."});
        return;
    }
    // Kept so that finishSession reports the cycle under the kind of check that opened the
    // session. The offer stays set, so a later check shows it again.
    sessionKind_ = kind;
    if (auto target = delegate()) target->willShowUpdate(*offer_, kind == UpdateCheckKind::userInitiated);
}

// Before any offer has been shown, the kind reported is background, the initial value of
// sessionKind_.
void SimulatedUpdater::finishSession(std::optional<UpdaterError> error) {
    if (auto target = delegate()) target->willFinishUpdateSession();
    finishCycle(sessionKind_, std::move(error));
}

void SimulatedUpdater::giveUserAttention() {
    if (auto target = delegate()) target->didGiveUserAttentionToUpdate();
}

void SimulatedUpdater::finishCycle(UpdateCheckKind kind, std::optional<UpdaterError> error) {
    if (auto target = delegate()) target->didFinishUpdateCycle(kind, error);
}

}  // namespace pelmox
