/*
 * Desktop entry files become applications with an id and a name. The id comes from where a file
 * lies relative to an ordered list of application folders, the name from the text of its main
 * group, and text that does not describe an application gives no result at all. Reading a file
 * joins these two halves, and finding by id searches the folders in order, so an earlier folder
 * hides a later one. The first three tests work on literal paths and text; the last one writes
 * real files in a temporary folder.
 */
#include "Platform/Desktop/DesktopEntry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Support/TempDir.h"

namespace pelmox {
namespace {

using Folders = std::vector<std::filesystem::path>;

TEST(DesktopEntryTest, ApplicationFoldersFollowTheXdgDataFolders) {
    struct Case {
        const char* dataDirs;
        Folders expected;
    };
    // The folder under the data home leads each list. Paths are compared in a normalized form: a
    // trailing slash makes no difference, the repeated /usr/share gives one folder, and a data
    // folder equal to the data home adds nothing.
    const Case cases[] = {
        {"", {"/home/u/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}},
        {"/opt/share:/usr/share/", {"/home/u/.local/share/applications", "/opt/share/applications",
                                    "/usr/share/applications"}},
        // Relative folders are ignored, as the XDG rules say; each folder comes once.
        {"relative:/usr/share::/usr/share", {"/home/u/.local/share/applications", "/usr/share/applications"}},
        {"/home/u/.local/share", {"/home/u/.local/share/applications"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataDirs);
        EXPECT_EQ(DesktopEntries::applicationFolders("/home/u/.local/share", c.dataDirs), c.expected);
    }
    const std::map<std::string, std::string> environment{{"XDG_DATA_DIRS", "/opt/share"}};
    Paths paths;
    paths.dataHome = "/data";
    // Mimics getenv: an unset name gives a null pointer. A found value points into the map, which
    // therefore has to outlive its use.
    const auto lookup = [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(DesktopEntries::applicationFolders(paths, lookup),
              (Folders{"/data/applications", "/opt/share/applications"}));
}

TEST(DesktopEntryTest, TheIdentityIsTheDesktopFileIDWithoutItsSuffix) {
    const Folders folders{"/home/u/.local/share/applications", "/usr/share/applications"};
    struct Case {
        const char* file;
        const char* id;
    };
    // A subfolder becomes a prefix joined by a dash, so kde/konsole gives kde-konsole. A "./" step
    // drops out, while "../elsewhere" leads out of the folder, and such a file is named by its
    // stem alone, like the one in /tmp.
    const Case cases[] = {
        {"/usr/share/applications/org.gnome.Calculator.desktop", "org.gnome.Calculator"},
        {"/usr/share/applications/kde/konsole.desktop", "kde-konsole"},
        {"/home/u/.local/share/applications/./my-editor.desktop", "my-editor"},
        {"/usr/share/applications/../elsewhere/tool.desktop", "tool"},
        {"/tmp/downloaded.desktop", "downloaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(DesktopEntries::applicationID(c.file, folders), c.id);
    }
}

TEST(DesktopEntryTest, OnlyAnApplicationsEntryDescribesAnApplication) {
    struct Case {
        const char* name;
        std::string text;
        // An empty optional means that parse must refuse the text.
        std::optional<std::string> applicationName;
    };
    // The wanted group has to come first, and only its own keys count: neither a key before it nor
    // a Name in a later action group is used, and Name[de] is not taken for Name. In the escapes
    // case the file holds Two\sWords\\x, where \s turns into a space and the double backslash into
    // one.
    const std::vector<Case> cases = {
        {"application", "[Desktop Entry]\nType=Application\nName=Calculator\nExec=calc\n", "Calculator"},
        {"comments, spaces and CRLF", "# made by hand\r\n\r\n[Desktop Entry]\r\nType = Application\r\nName = Calc\r\n",
         "Calc"},
        {"escapes", "[Desktop Entry]\nType=Application\nName=Two\\sWords\\\\x\n", "Two Words\\x"},
        {"localized names skipped", "[Desktop Entry]\nName[de]=Rechner\nName=Calculator\nType=Application\n",
         "Calculator"},
        {"keys of later groups skipped",
         "[Desktop Entry]\nType=Application\nName=Calc\n[Desktop Action New]\nName=New Window\n", "Calc"},
        {"a link", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.com\n", std::nullopt},
        {"no type", "[Desktop Entry]\nName=Calc\n", std::nullopt},
        {"no name", "[Desktop Entry]\nType=Application\n", std::nullopt},
        {"empty name", "[Desktop Entry]\nType=Application\nName=\n", std::nullopt},
        {"hidden (deleted)", "[Desktop Entry]\nType=Application\nName=Calc\nHidden=true\n", std::nullopt},
        {"another group first", "[Other]\nx=1\n[Desktop Entry]\nType=Application\nName=Calc\n", std::nullopt},
        {"keys before any group", "Type=Application\n[Desktop Entry]\nName=Calc\n", std::nullopt},
        {"not a desktop entry at all", "just some text\n", std::nullopt},
        {"not UTF-8", "[Desktop Entry]\nType=Application\nName=Ca\xFFlc\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto application = DesktopEntries::parse(c.text, "org.example.Calc");
        // Mapping the result to an optional name lets one comparison catch both a wrong name and a
        // wrong refusal or acceptance.
        EXPECT_EQ(application ? std::optional(application->name) : std::nullopt, c.applicationName);
        if (application) {
            // The id is the one handed in; nothing in the text supplies it.
            EXPECT_EQ(application->id, "org.example.Calc");
        }
    }
}

TEST(DesktopEntryTest, EntriesAreReadFromTheirFilesAndFoundByTheirIdentity) {
    test::TempDir dir;
    const Folders folders{dir / "home/applications", dir / "system/applications"};
    const auto write = [](const std::filesystem::path& file, const std::string& name) {
        // The folders must exist first, because an ofstream does not create them and would fail
        // without an exception.
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the content is on file
        // before anything reads it.
        std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name << "\n";
    };
    write(folders[0] / "org.example.Editor.desktop", "Editor (mine)");
    // Same id in both folders; the differing names reveal which file was found.
    write(folders[1] / "org.example.Editor.desktop", "Editor");
    write(folders[1] / "kde/konsole.desktop", "Konsole");
    // Its content is a valid entry, so only the suffix can be the reason for refusing it.
    write(folders[1] / "notes.txt", "Notes");

    EXPECT_EQ(DesktopEntries::read(folders[1] / "kde/konsole.desktop", folders),
              (DesktopApplication{"kde-konsole", "Konsole"}));
    EXPECT_EQ(DesktopEntries::read(folders[1] / "notes.txt", folders), std::nullopt) << "not a .desktop file";
    // A file that does not exist gives an empty result rather than an exception.
    EXPECT_EQ(DesktopEntries::read(folders[1] / "missing.desktop", folders), std::nullopt);
    EXPECT_EQ(DesktopEntries::read(folders[1], folders), std::nullopt) << "a folder";
    // The user's own entry stands before the system's.
    EXPECT_EQ(DesktopEntries::find("org.example.Editor", folders),
              (DesktopApplication{"org.example.Editor", "Editor (mine)"}));
    // An id that leads to no entry is an ordinary outcome: find answers with an empty optional for
    // each of these.
    for (const char* id : {"", "missing", "../home/applications/org.example.Editor", ".hidden"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(DesktopEntries::find(id, folders), std::nullopt);
    }
}

}  // namespace
}  // namespace pelmox
