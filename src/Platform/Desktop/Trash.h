#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// The user's Trash: moving an item there keeps it restorable. Our stand-in for the workspace's
// recycle.
class Trash {
public:
    virtual ~Trash() = default;

    // Moves `item` (a file, folder or link; a link is moved itself) to the Trash. No value on
    // success, else why it failed.
    virtual std::optional<std::string> moveToTrash(const std::filesystem::path& item) = 0;
};

// The freedesktop.org Trash: the home trash "$XDG_DATA_HOME/Trash" for items on its file
// system, else "<top of the item's file system>/.Trash-<uid>". Each item goes to "files/<name>"
// beside "info/<name>.trashinfo" (original path percent-encoded, local deletion time); a name
// already taken gets ".2", ".3", … The info file is created first (O_EXCL), so two programs
// never pick one name.
class FreedesktopTrash final : public Trash {
public:
    FreedesktopTrash(std::filesystem::path dataHome, std::shared_ptr<Clock> clock);

    std::optional<std::string> moveToTrash(const std::filesystem::path& item) override;

    // The info file's text for an item at `path` (absolute, or relative to a top-directory
    // trash's file system) deleted at `when` (written in the local time zone).
    static std::string trashInfoText(const std::string& path, WallTime when);

private:
    std::filesystem::path dataHome_;
    std::shared_ptr<Clock> clock_;
};

}  // namespace pelmox
