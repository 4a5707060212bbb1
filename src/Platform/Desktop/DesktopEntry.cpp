#include "Platform/Desktop/DesktopEntry.h"

#include <algorithm>
#include <cstdlib>

#include "Platform/Files/UntrustedFile.h"
#include "Platform/Values/UTF8.h"

namespace pelmox {
namespace {

constexpr std::string_view mainGroup = "[Desktop Entry]";
constexpr std::string_view defaultDataDirs = "/usr/local/share:/usr/share";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A string value with the specification's escapes (\s \n \t \r \\) turned into their characters.
std::string unescaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '\\' || at + 1 == value.size()) {
            out += value[at];
            continue;
        }
        switch (value[++at]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: out += '\\'; out += value[at]; break;
        }
    }
    return out;
}

struct MainGroupKeys {
    std::optional<std::string> type;
    std::optional<std::string> name;
    bool hidden = false;
};

// The keys of the main group, which must come first (comments and blank lines aside). Localized
// keys ("Name[de]") and other groups are skipped.
std::optional<MainGroupKeys> mainGroupKeys(std::string_view text) {
    MainGroupKeys keys;
    bool inMain = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (inMain) break;
            if (line != mainGroup) return std::nullopt;
            inMain = true;
            continue;
        }
        if (!inMain) return std::nullopt;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (key == "Type") keys.type = unescaped(value);
        if (key == "Name") keys.name = unescaped(value);
        if (key == "Hidden") keys.hidden = value == "true";
    }
    if (!inMain) return std::nullopt;
    return keys;
}

}  // namespace

std::vector<std::filesystem::path> DesktopEntries::applicationFolders(const std::filesystem::path& dataHome,
                                                                      std::string_view dataDirs) {
    std::vector<std::filesystem::path> folders;
    const auto add = [&folders](const std::filesystem::path& root) {
        if (!root.is_absolute()) return;
        auto folder = (root / "applications").lexically_normal();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    };
    add(dataHome);
    if (dataDirs.empty()) dataDirs = defaultDataDirs;
    while (!dataDirs.empty()) {
        const auto colon = dataDirs.find(':');
        add(std::filesystem::path(dataDirs.substr(0, colon)));
        dataDirs = colon == std::string_view::npos ? std::string_view{} : dataDirs.substr(colon + 1);
    }
    return folders;
}

std::vector<std::filesystem::path> DesktopEntries::applicationFolders(const Paths& paths,
                                                                      const Paths::Lookup& getenv) {
    const char* dataDirs = getenv ? getenv("XDG_DATA_DIRS") : std::getenv("XDG_DATA_DIRS");
    return applicationFolders(paths.dataHome, dataDirs == nullptr ? std::string_view{} : std::string_view(dataDirs));
}

std::string DesktopEntries::applicationID(const std::filesystem::path& file,
                                          const std::vector<std::filesystem::path>& folders) {
    const auto normal = file.lexically_normal();
    std::string id = normal.filename().string();
    for (const auto& folder : folders) {
        const auto relative = normal.lexically_relative(folder);
        if (relative.empty() || *relative.begin() == "..") continue;
        id = relative.string();
        std::replace(id.begin(), id.end(), '/', '-');
        break;
    }
    if (id.ends_with(suffix)) id.resize(id.size() - suffix.size());
    return id;
}

std::optional<DesktopApplication> DesktopEntries::parse(std::string_view text, std::string id) {
    if (id.empty() || !isValidUTF8(text)) return std::nullopt;
    const auto keys = mainGroupKeys(text);
    if (!keys || keys->type != "Application" || keys->hidden || !keys->name || keys->name->empty()) {
        return std::nullopt;
    }
    return DesktopApplication{std::move(id), *keys->name};
}

std::optional<DesktopApplication> DesktopEntries::read(const std::filesystem::path& file,
                                                       const std::vector<std::filesystem::path>& folders) {
    if (!file.filename().string().ends_with(suffix)) return std::nullopt;
    const auto text = readUntrustedFile(file, maxEntryBytes);
    if (!text) return std::nullopt;
    return parse(*text, applicationID(file, folders));
}

std::optional<DesktopApplication> DesktopEntries::find(std::string_view id,
                                                       const std::vector<std::filesystem::path>& folders) {
    if (id.empty() || id.find('/') != std::string_view::npos || id.starts_with('.')) return std::nullopt;
    for (const auto& folder : folders) {
        // "a-b" may be "a-b.desktop" or "a/b.desktop"; the flat name is the common one.
        auto entry = read(folder / (std::string(id) + std::string(suffix)), folders);
        if (entry) return entry;
    }
    return std::nullopt;
}

}  // namespace pelmox
