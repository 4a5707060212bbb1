/*
 * Finds desktop entry files and turns them into an application id and name. applicationFolders()
 * builds the ordered folder list that find() walks, and the first folder yielding a valid entry
 * wins. Each candidate goes through read(), which loads the text and hands it to parse() with the
 * id applicationID() derives from the path. No state is kept between calls, so callers pass the
 * same folder list along.
 */
#include "Platform/Desktop/DesktopEntry.h"

#include <algorithm>
#include <cstdlib>

#include "Platform/Desktop/XdgAutostart.h"
#include "Platform/Files/UntrustedFile.h"
#include "Platform/Values/UTF8.h"

namespace pelmox {
namespace {

constexpr std::string_view mainGroup = "[Desktop Entry]";
constexpr std::string_view defaultDataDirs = "/usr/local/share:/usr/share";

// The main group must come first, comments and blank lines aside.
bool startsWithMainGroup(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        // The first line that is neither blank nor a comment decides: "# x", an empty line, then "
        // [Desktop Entry]" passes, while a key or another group ahead of it fails.
        if (line.empty() || line.front() == '#') continue;
        return line == mainGroup;
    }
    return false;
}

}  // namespace

std::vector<std::filesystem::path> DesktopEntries::applicationFolders(const std::filesystem::path& dataHome,
                                                                      std::string_view dataDirs) {
    std::vector<std::filesystem::path> folders;
    const auto add = [&folders](const std::filesystem::path& root) {
        // Relative roots are dropped, and so is the empty piece in "/a::/b". Normalizing before
        // the comparison makes "/a" and "/a//" one folder, which keeps its earliest position.
        if (!root.is_absolute()) return;
        auto folder = (root / "applications").lexically_normal();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    };
    // Added first so that find() prefers an entry here over one in the data directories.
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
    // An empty `getenv` function means the process environment; an unset variable becomes an empty
    // view, which selects defaultDataDirs.
    const char* dataDirs = getenv ? getenv("XDG_DATA_DIRS") : std::getenv("XDG_DATA_DIRS");
    return applicationFolders(paths.dataHome, dataDirs == nullptr ? std::string_view{} : std::string_view(dataDirs));
}

std::string DesktopEntries::applicationID(const std::filesystem::path& file,
                                          const std::vector<std::filesystem::path>& folders) {
    const auto normal = file.lexically_normal();
    std::string id = normal.filename().string();
    for (const auto& folder : folders) {
        // Purely textual, so symlinks are not resolved; a leading ".." means the file lies outside
        // this folder. For folder "/usr/share/applications", ".../applications/kde/foo.desktop"
        // gives "kde/foo.desktop", then "kde-foo.desktop", and finally "kde-foo". A file outside
        // all folders keeps its bare file name.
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
    if (id.empty() || !isValidUTF8(text) || !startsWithMainGroup(text)) return std::nullopt;
    const auto value = [text](std::string_view key) { return XdgAutostartEntry::desktopEntryValue(text, key); };
    auto name = value("Name");
    // A missing Type compares unequal and rejects the entry, whereas a missing Hidden lets it
    // through.
    if (value("Type") != "Application" || value("Hidden") == "true" || !name || name->empty()) return std::nullopt;
    return DesktopApplication{std::move(id), std::move(*name)};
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
    // With no slash and no leading dot, the id stays a single file name directly inside each
    // folder.
    if (id.empty() || id.find('/') != std::string_view::npos || id.starts_with('.')) return std::nullopt;
    for (const auto& folder : folders) {
        // "a-b" may be "a-b.desktop" or "a/b.desktop"; the flat name is the common one.
        auto entry = read(folder / (std::string(id) + std::string(suffix)), folders);
        if (entry) return entry;
    }
    return std::nullopt;
}

}  // namespace pelmox
