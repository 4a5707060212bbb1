/*
 * Writes, reads and removes the desktop file that starts the application at login. The file itself
 * is the only state: registerItem() builds its text and writes it, status() reads it back through
 * desktopEntryValue(), and unregisterItem() deletes it. Values are escaped on the way out and
 * unescaped on the way in, so the two string helpers must stay in step.
 */
#include "Platform/Desktop/XdgAutostart.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/UntrustedFile.h"
#include "Platform/Values/UTF8.h"

namespace pelmox {
namespace {

constexpr std::string_view entryGroup = "[Desktop Entry]";

// The trailing "\r" goes too, so a file with CRLF line ends still matches the group header and its
// values.
std::string_view trimmedDesktopEntryText(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Keeps a value on one line: a raw line break would end it, and the rest would be read as a line
// of its own.
std::string escapedStringValue(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out;
}

// Reads "a\sb" as "a b". An unknown escape keeps its backslash, and so does a backslash at the
// very end, where nothing follows to be read.
std::string unescapedStringValue(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            default: out += '\\'; out += text[i];
        }
    }
    return out;
}

}  // namespace

XdgAutostartEntry::XdgAutostartEntry(std::filesystem::path autostartDirectory, std::string applicationID,
                                     std::filesystem::path executable, std::string displayName)
    : directory_(std::move(autostartDirectory)), applicationID_(std::move(applicationID)),
      executable_(std::move(executable)), displayName_(std::move(displayName)) {}

// Two layers, applied in the reverse of the order a reader undoes them: quoting first, string
// escapes second. The argument $5% becomes "\$5%%" and then "\\$5%%", with the quotes part of the
// result.
std::string XdgAutostartEntry::execArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return escapedStringValue(quoted);
}

std::string XdgAutostartEntry::desktopEntryText(const std::filesystem::path& executable,
                                                std::string_view displayName) {
    return std::string(entryGroup) + "\nType=Application\nVersion=1.0\nName=" +
           escapedStringValue(displayName) + "\nComment=Power and battery monitor\nExec=" +
           execArgument(executable.string()) + "\nTerminal=false\n";
}

// Cuts one line off `text` per round and returns the first match, so a later duplicate of the key
// has no effect.
std::optional<std::string> XdgAutostartEntry::desktopEntryValue(std::string_view text, std::string_view key) {
    bool inEntryGroup = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trimmedDesktopEntryText(text.substr(0, end));
        // A last line without a line break leaves nothing behind, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.starts_with('[')) {
            // Any other header, such as "[Desktop Action New]", ends the entry group, so a key of
            // the same name there is not taken for this one.
            inEntryGroup = line == entryGroup;
            continue;
        }
        if (!inEntryGroup || line.starts_with('#')) continue;
        const auto equals = line.find('=');
        // The whole text before "=" must equal the key: "Name[de]=" does not answer for "Name".
        if (equals == std::string_view::npos || trimmedDesktopEntryText(line.substr(0, equals)) != key) continue;
        return unescapedStringValue(trimmedDesktopEntryText(line.substr(equals + 1)));
    }
    return std::nullopt;
}

LoginItemStatus XdgAutostartEntry::status() const {
    const auto text = readUntrustedFile(file(), maxEntryBytes);
    if (!text) return LoginItemStatus::notRegistered;
    // Only the exact word "true" hides the entry; a missing key or another value, such as "True",
    // leaves it enabled.
    return desktopEntryValue(*text, "Hidden") == "true" ? LoginItemStatus::notRegistered : LoginItemStatus::enabled;
}

void XdgAutostartEntry::registerItem() const {
    // A relative path would depend on the folder the login session starts programs in, and the
    // entry is UTF-8 text. The check comes before anything is created on disk.
    if (!executable_.is_absolute() || !isValidUTF8(executable_.string())) {
        throw std::runtime_error("A launch entry cannot name the program at " + repairedUTF8(executable_.string()) +
                                 ".");
    }
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) throw std::runtime_error("Cannot create " + directory_.string() + ": " + error.message());
    if (const auto failure = writeFileAtomically(file(), desktopEntryText(executable_, displayName_), 0644)) {
        throw std::runtime_error(*failure);
    }
}

void XdgAutostartEntry::unregisterItem() const {
    std::error_code error;
    // A file that is already gone sets no error, so unregistering twice succeeds.
    std::filesystem::remove(file(), error);
    if (error) throw std::runtime_error("Cannot remove " + file().string() + ": " + error.message());
}

}  // namespace pelmox
