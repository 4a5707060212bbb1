#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// Whether a replacement must survive a crash of the machine (synced) or only needs to be whole
// for other readers (unsynced: a checkpoint that is written again shortly anyway).
enum class FileDurability { synced, unsynced };

// Replaces `target` with `contents` so that a reader sees either the old or the new file, never
// a mix: a temporary file with a random name is created beside it (O_EXCL|O_NOFOLLOW, `mode`),
// written, fsynced, renamed over the target, and the directory is fsynced (the two syncs only
// when `durability` is synced). The parent directory must exist. Returns an error description,
// or no value on success.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& target,
                                               std::string_view contents, mode_t mode,
                                               FileDurability durability = FileDurability::synced);

// The steps of replaceFileAt that can fail.
enum class AtomicReplaceStep { removeStaleTemp, createTemp, write, sync, close, rename };

struct AtomicReplaceFailure {
    AtomicReplaceStep step;
    int errorNumber;  // errno of the failing call
};

struct AtomicReplaceOptions {
    mode_t mode = 0600;
    // The temporary name is fixed: remove a file an interrupted write left there first.
    bool removeStaleTemp = false;
    // false: no fsync of the temporary file (see FileDurability::unsynced).
    bool sync = true;
    // The rename call (renameat within the directory); tests replace it to make it fail.
    std::function<int(int dirfd, const char* from, const char* to)> renameAt;
};

// Replaces `name` in the open directory `dirfd` with `contents`: `tempName` is created in the
// same directory (O_EXCL|O_NOFOLLOW, exactly `mode` whatever the umask), written in full,
// fsynced, closed and renamed over `name`. On failure the temporary file is removed (unless it
// could not be created) and the failing step is returned. The directory is not fsynced: the
// caller fsyncs `dirfd` when the replacement must survive a crash.
std::optional<AtomicReplaceFailure> replaceFileAt(int dirfd, const std::string& name,
                                                  const std::string& tempName, std::string_view contents,
                                                  const AtomicReplaceOptions& options);

// Reads a whole file in the open directory `dirfd`, refusing a symbolic link at `name` and
// never blocking on a pipe there. No value on failure, with errno in `errorNumber` when given.
std::optional<std::string> readFileAt(int dirfd, const std::string& name, int* errorNumber = nullptr);

// Creates `dir` (and parents) if missing and sets its mode to `mode`. An existing `dir` must be a
// folder of this user, not a symbolic link (whatever it points at). Returns an error description
// ("… is a symbolic link", "… belongs to another user", …), or no value on success.
std::optional<std::string> ensurePrivateDirectory(const std::filesystem::path& dir, mode_t mode = 0700);

// Creates `dir` (and missing parents) when it does not exist, the last one with `mode` less the
// umask. An existing directory keeps its mode. Returns an error description, or no value.
std::optional<std::string> ensureDirectoryExists(const std::filesystem::path& dir, mode_t mode = 0700);

// Reads a whole regular file of at most `maxBytes`, following a symbolic link. A pipe, device or
// socket at `path` is refused without blocking. No value on failure, with the reason in
// `problem` when given: the system's error text, "not a regular file" or "larger than N bytes";
// `errorNumber` gets the errno of a failed system call, 0 for the other two reasons.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::string* problem = nullptr, int* errorNumber = nullptr);

// Where `path` leads after following symbolic links (at most 40 in a row, relative ones from
// the folder of the link): `path` itself when it is no link. The last one may lead nowhere.
std::filesystem::path followSymlinks(const std::filesystem::path& path);

// Reads a whole regular file as readRegularFile does; no value when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);
// The same, refusing a file of more than `maxBytes` (no value, `tooLarge` set when given).
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::size_t maxBytes,
                                         bool* tooLarge = nullptr);

// Random lowercase hex from getrandom(2).
std::string randomHex(std::size_t bytes);

}  // namespace pelmox
