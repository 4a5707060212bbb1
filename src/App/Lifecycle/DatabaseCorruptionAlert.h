#pragma once

#include <filesystem>

#include "Platform/Desktop/Alerts.h"

namespace pelmox {

class UrlOpener;

// Tells the person, once per run, that the history database is unreadable, and offers to show
// the folder that holds its files so they can be removed; or, when that folder cannot be written
// at all or is a link Pelmox refuses, says so instead. Main thread only; `alerts` and `urls`
// must outlive it.
class DatabaseCorruptionAlert {
public:
    static constexpr std::size_t showFolderButton = 0;

    DatabaseCorruptionAlert(Alerts& alerts, UrlOpener& urls, std::filesystem::path databaseFolder);

    enum class Problem { unreadable, unwritableFolder, linkedFolder };

    // The first call shows the alert; later calls do nothing.
    void show(Problem problem = Problem::unreadable);
    bool wasShown() const { return shown_; }

    static Alert alert(Problem problem = Problem::unreadable);
    // The folder as a file URL.
    static std::string folderURL(const std::filesystem::path& folder);

private:
    Alerts& alerts_;
    UrlOpener& urls_;
    std::filesystem::path folder_;
    bool shown_ = false;
};

}  // namespace pelmox
