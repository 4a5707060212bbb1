#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// One configuration file of an AI assistant, the user's own: read whole, and replaced
// atomically so that a reader sees the old or the new file, never a mix. A path that is a
// symbolic link is read and written through to its target (the link stays a link); the
// rewritten file keeps the mode of the one it replaces (new files 0600). The backup copy lies
// beside the configured path, named after it with ".pelmox-backup" appended.
// Synchronous file work on the caller's thread; not coordinated with other writers.
class AssistantConfigFile {
public:
    struct Contents {
        bool exists = false;
        std::string bytes;                 // empty when the file does not exist
        std::optional<std::string> error;  // why an existing file could not be read
    };

    explicit AssistantConfigFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path backupPath() const;

    // The file's bytes; a missing file (or a link to nothing) does not exist. Anything but a
    // regular file is an error, and so is a file that cannot be read.
    Contents read() const;

    // Creates the missing folders, then replaces the file with `bytes`. With `backupOf`, the old
    // backup is removed first and `backupOf` (what the file held) is written as the new backup
    // with the file's mode; a failed backup does not stop the write. Returns an error
    // description, or no value on success.
    std::optional<std::string> write(std::string_view bytes, const std::string* backupOf) const;

    // Removes the backup copy; a missing one is fine.
    void removeBackup() const;

private:
    // The path after following symbolic links (at most 40), or the path itself.
    std::filesystem::path target() const;
    mode_t modeForWrite(const std::filesystem::path& target) const;

    std::filesystem::path path_;
};

}  // namespace pelmox
