#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// Whether the application starts when the user logs in: registered, not registered, waiting for
// the user's approval, or its launch entry cannot be found.
enum class LoginItemStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

// The application's login item as an XDG autostart entry: the desktop file
// "<autostart folder>/<application id>.desktop" ($XDG_CONFIG_HOME/autostart). It is enabled
// while that file exists and does not say "Hidden=true"; unregistering removes it. The
// file's Exec line names the executable quoted by the desktop-entry rules. Not thread-safe.
class XdgAutostartEntry {
public:
    // At most this much of an existing entry is read.
    static constexpr std::size_t maxEntryBytes = 64 * 1024;

    XdgAutostartEntry(std::filesystem::path autostartDirectory, std::string applicationID,
                      std::filesystem::path executable, std::string displayName);

    std::filesystem::path file() const { return directory_ / (applicationID_ + ".desktop"); }

    // enabled or notRegistered; an unreadable file counts as absent.
    LoginItemStatus status() const;
    // Writes the entry atomically (mode 0644), creating the folder. Throws std::runtime_error
    // with a description when the path cannot be written in an entry or the write fails.
    void registerItem() const;
    // Removes the entry; nothing when it is absent. Throws std::runtime_error on failure.
    void unregisterItem() const;

    // The whole desktop file for `executable`.
    static std::string desktopEntryText(const std::filesystem::path& executable, std::string_view displayName);
    // One argument of an Exec value: double-quoted, with ", `, $ and \ escaped, % doubled, then
    // escaped as a string value (\ → \\, line breaks and tabs as \n, \r, \t).
    static std::string execArgument(std::string_view argument);

    // The value of `key` in the group "[Desktop Entry]" of `text` with its string escapes
    // undone; no value when absent. Spaces around "=" are ignored, as the rules say.
    static std::optional<std::string> desktopEntryValue(std::string_view text, std::string_view key);

private:
    std::filesystem::path directory_;
    std::string applicationID_;
    std::filesystem::path executable_;
    std::string displayName_;
};

}  // namespace pelmox
