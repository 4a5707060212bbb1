/*
 * One of three storage problems is turned into alert text, and the folder is opened if the person
 * asks for it. alert() and folderURL() are static and keep no state, while show() holds the
 * once-per-run flag and links the pressed button to the URL.
 */
#include "App/Lifecycle/DatabaseCorruptionAlert.h"

#include "Platform/Desktop/UrlOpener.h"
#include "Platform/Values/UrlText.h"

namespace pelmox {

DatabaseCorruptionAlert::DatabaseCorruptionAlert(Alerts& alerts, UrlOpener& urls, std::filesystem::path databaseFolder)
    : alerts_(alerts), urls_(urls), folder_(std::move(databaseFolder)) {}

Alert DatabaseCorruptionAlert::alert(Problem problem) {
    Alert alert;
    alert.style = Alert::Style::warning;
    // The order matters: index 0 must stay equal to showFolderButton, which show() compares with,
    // and cancelButton 1 points at Ignore.
    alert.buttons = {"Show Database Folder", "Ignore"};
    alert.cancelButton = 1;
    if (problem == Problem::linkedFolder) {
        alert.message = "Pelmox's data folder is a link";
        alert.informativeText =
            "Pelmox keeps its history only in a private folder of its own and leaves the folder the link points to "
            "as it is. Pelmox can keep running, but new samples and history won't be saved. Replace the link with "
            "a folder, or set XDG_DATA_HOME to another place, and relaunch Pelmox.";
        return alert;
    }
    if (problem == Problem::unwritableFolder) {
        alert.message = "Pelmox can't write its data folder";
        alert.informativeText =
            "Pelmox can keep running, but new samples and history won't be saved. Make the folder writable "
            "for your user account and relaunch Pelmox.";
        return alert;
    }
    alert.message = "Pelmox's history database is unreadable";
    alert.informativeText =
        "Pelmox can keep running, but new samples and history won't be saved. Showing the database folder lets "
        "you remove the damaged files and relaunch Pelmox to start fresh.";
    return alert;
}

std::string DatabaseCorruptionAlert::folderURL(const std::filesystem::path& folder) {
    return "file://" + percentEncoded(folder.string(), "/");
}

void DatabaseCorruptionAlert::show(Problem problem) {
    // The flag is shared by all problems: after an alert about an unreadable database, a later
    // call for an unwritable folder shows nothing.
    if (shown_) return;
    shown_ = true;
    // The handler captures this, so the object has to live until the alert is answered.
    alerts_.show(alert(problem), [this](std::size_t button) {
        // The folder is asked for even when it does not exist; nothing is created here.
        if (button == showFolderButton) urls_.open(folderURL(folder_));
    });
}

}  // namespace pelmox
