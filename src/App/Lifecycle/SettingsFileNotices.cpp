/*
 * Problems with loading and saving the settings file become notifications. The constructor reports
 * the load result first, then listens for failed saves, and toldSave_ makes sure that at most one
 * save notice goes out.
 */
#include "App/Lifecycle/SettingsFileNotices.h"

#include <utility>

#include "Services/Settings/SettingsManager.h"

namespace pelmox {

SettingsFileNotices::SettingsFileNotices(SettingsManager& settings, std::shared_ptr<Notifier> notifier,
                                         const std::optional<UserDefaults::LoadNotice>& notice,
                                         const std::filesystem::path& file)
    : settings_(settings), notifier_(std::move(notifier)) {
    if (notice) {
        notifier_->add(loadNotification(*notice, file), nullptr);
        // An unreadable file already told the person that changes are not saved, so later save
        // failures stay silent. A refused file leaves this false, and a failing save is still
        // reported.
        toldSave_ = notice->kind == UserDefaults::LoadNotice::Kind::unreadable;
    }
    failures_ = settings_.saveFailed.connect([this] { saveFailed(); });
    // A save may have failed before the connection above existed, and that signal is gone; unsaved
    // changes are taken as its trace. Connecting first leaves no gap between the two.
    if (settings_.hasUnsavedChanges()) saveFailed();
}

void SettingsFileNotices::saveFailed() {
    // exchange() sets the flag and returns its old value, so the second and later failures end
    // here.
    if (std::exchange(toldSave_, true)) return;
    notifier_->add(saveNotification(settings_.saveProblem()), nullptr);
}

NotificationRequest SettingsFileNotices::loadNotification(const UserDefaults::LoadNotice& notice,
                                                          const std::filesystem::path& file) {
    NotificationRequest request;
    request.identifier = fileIdentifier;
    if (notice.kind == UserDefaults::LoadNotice::Kind::unreadable) {
        request.title = "Pelmox couldn't read your settings";
        request.body = file.string() + " could not be read (" + notice.problem +
                       "). Pelmox leaves it as it is and uses its default settings until it is restarted with the "
                       "file readable; changes made meanwhile are not saved.";
        return request;
    }
    request.title = "Pelmox couldn't use your settings file";
    request.body = file.string() + " was not valid (" + notice.problem + "). ";
    // An empty asidePath means there is no kept copy to name, so the text mentions only the
    // defaults.
    request.body += notice.asidePath.empty()
                        ? "Pelmox uses its default settings."
                        : "It is kept as " + notice.asidePath.string() + ", and Pelmox starts from its default settings.";
    return request;
}

NotificationRequest SettingsFileNotices::saveNotification(const std::string& problem) {
    NotificationRequest request;
    request.identifier = saveIdentifier;
    request.title = "Pelmox couldn't save your settings";
    request.body = "Your changes apply now but are not stored yet (" + problem +
                   "). Pelmox keeps trying and saves them as soon as it can; if it quits first, they are lost.";
    return request;
}

}  // namespace pelmox
