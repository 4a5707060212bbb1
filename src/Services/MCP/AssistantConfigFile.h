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
// rewritten file keeps the mode of the one it replaces (new files 0600), and a file its owner
// made read-only is never replaced. The backup copy lies beside the configured path, named after
// it with ".pelmox-backup" appended; the first one made is kept, so it holds the file as it was
// before Pelmox first changed it. Synchronous file work on the caller's thread; not coordinated
// with other writers.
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

    // The file exists and its owner may not write it (no owner write permission).
    bool isReadOnly() const;

    // Creates the missing folders, then replaces the file with `bytes`. With `backupOf` and no
    // backup yet, `backupOf` (what the file held) is written as the backup with the file's mode;
    // a failed backup does not stop the write. A read-only file is not replaced. Returns an
    // error description, or no value on success.
    std::optional<std::string> write(std::string_view bytes, const std::string* backupOf) const;

    // "\r\n" when the first line of `bytes` ends so, else "\n".
    static std::string_view lineEnd(std::string_view bytes);

    // Removes the backup copy; a missing one is fine.
    void removeBackup() const;

private:
    // The path after following symbolic links, or the path itself.
    std::filesystem::path target() const;
    mode_t modeForWrite(const std::filesystem::path& target) const;

    std::filesystem::path path_;
};

}  // namespace pelmox
