#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelmox {

// The standard open and save panels, modal. Each returns the chosen location, or no value when
// the person cancelled or the panel gave none. Main thread only.
class FileChooser {
public:
    // A file to write: the panel suggests `suggestedName` and offers only `fileTypes`
    // (extensions without the dot, such as "json"; empty: any).
    struct SaveRequest {
        std::string suggestedName;
        std::vector<std::string> fileTypes;
    };
    // An existing folder, or a new one made in the panel.
    struct FolderRequest {
        std::string prompt;   // the confirm button
        std::string message;  // shown above the list
    };
    // An installed application: the panel offers the desktop entries (".desktop" files) of
    // `places`, the folders of installed applications, starting in the first; one at most.
    struct ApplicationRequest {
        std::filesystem::path startFolder;
        std::string prompt;
        std::vector<std::filesystem::path> places;
    };

    virtual ~FileChooser() = default;
    virtual std::optional<std::filesystem::path> chooseSaveFile(const SaveRequest& request) = 0;
    virtual std::optional<std::filesystem::path> chooseFolder(const FolderRequest& request) = 0;
    virtual std::optional<std::filesystem::path> chooseApplication(const ApplicationRequest& request) = 0;
};

}  // namespace pelmox
