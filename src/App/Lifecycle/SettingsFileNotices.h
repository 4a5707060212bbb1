#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/Signal.h"
#include "Platform/Desktop/Notifier.h"
#include "Platform/Files/UserDefaults.h"

namespace pelmox {

class SettingsManager;

// Tells the person, with a notification, when their settings are not where they thought: the
// defaults file could not be read at launch (left as it was, defaults in use for this run), its
// contents were refused and kept aside, or changes stop reaching the disk (once a run). Main
// thread only; `settings` outlives it.
class SettingsFileNotices {
public:
    static constexpr const char* fileIdentifier = "com.pelmox.app.settings.file";
    static constexpr const char* saveIdentifier = "com.pelmox.app.settings.save";

    // Tells at once what the defaults store at `file` found at its load (`notice`), then follows
    // the saves. A file that could not be read is not written either: that one notice says so.
    SettingsFileNotices(SettingsManager& settings, std::shared_ptr<Notifier> notifier,
                        const std::optional<UserDefaults::LoadNotice>& notice, const std::filesystem::path& file);
    SettingsFileNotices(const SettingsFileNotices&) = delete;
    SettingsFileNotices& operator=(const SettingsFileNotices&) = delete;

    static NotificationRequest loadNotification(const UserDefaults::LoadNotice& notice,
                                                const std::filesystem::path& file);
    static NotificationRequest saveNotification(const std::string& problem);

private:
    void saveFailed();

    SettingsManager& settings_;
    std::shared_ptr<Notifier> notifier_;
    bool toldSave_ = false;
    Subscription failures_;
};

}  // namespace pelmox
