#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Files/Paths.h"

namespace pelmox {

// An installed application as its desktop entry (a freedesktop ".desktop" file) declares it.
// This system's stand-in for an application bundle: its identity is the entry's desktop-file ID
// without ".desktop" ("org.gnome.Calculator"), the name by which a launch of the application is
// reported.
struct DesktopApplication {
    std::string id;
    std::string name;  // the entry's "Name"

    bool operator==(const DesktopApplication&) const = default;
};

struct DesktopEntries {
    static constexpr std::size_t maxEntryBytes = 64 * 1024;
    static constexpr std::string_view suffix = ".desktop";

    // Where desktop entries of installed applications lie, most particular first:
    // `dataHome`/applications, then "applications" in each absolute folder of `dataDirs` (the
    // colon-separated XDG_DATA_DIRS; empty: "/usr/local/share:/usr/share"), each once.
    static std::vector<std::filesystem::path> applicationFolders(const std::filesystem::path& dataHome,
                                                                 std::string_view dataDirs);
    // The same for `paths`' data home and the environment's XDG_DATA_DIRS (read through `getenv`;
    // null: the process environment).
    static std::vector<std::filesystem::path> applicationFolders(const Paths& paths,
                                                                 const Paths::Lookup& getenv = nullptr);

    // The desktop-file ID without ".desktop": the file's path below the first of `folders` that
    // holds it, with "/" turned into "-"; a file elsewhere: its file name. Touches nothing.
    static std::string applicationID(const std::filesystem::path& file,
                                     const std::vector<std::filesystem::path>& folders);

    // The application an entry file declares: a "[Desktop Entry]" group first, "Type" is
    // "Application", a non-empty "Name", and neither "Hidden" nor a file name without ".desktop".
    // The file comes from outside and is read as untrusted (at most maxEntryBytes, no FIFO or
    // device). No value for anything else, a missing or unreadable file included.
    static std::optional<DesktopApplication> read(const std::filesystem::path& file,
                                                  const std::vector<std::filesystem::path>& folders);
    // The same over the text of an entry whose ID is `id`.
    static std::optional<DesktopApplication> parse(std::string_view text, std::string id);

    // The entry of the application `id` in the first of `folders` that has it.
    static std::optional<DesktopApplication> find(std::string_view id,
                                                  const std::vector<std::filesystem::path>& folders);
};

}  // namespace pelmox
