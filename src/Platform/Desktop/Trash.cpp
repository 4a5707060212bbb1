/*
 * Moves an item into a trash folder with a rename, after writing an info file that records where
 * it came from. moveToTrash chooses a trash on the item's own file system, prepareTrash makes and
 * checks its folders, and reserveName claims a free name by creating the info file. The rename
 * comes last, so a failure there has to take the info file away again. Problems travel back as
 * text, and no value means that the step succeeded.
 */
#include "Platform/Desktop/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Values/UrlText.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

constexpr int maxNameAttempts = 1000;

// Takes the error number as an argument, so a caller can save errno before a cleanup call
// overwrites it.
std::string trashErrorText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// A trash folder: `root` with "files" and "info", created owner-only; refused when `root` is a
// link or someone else's.
std::optional<std::string> prepareTrash(const fs::path& root) {
    ::mkdir(root.c_str(), 0700);
    // lstat rather than stat: a link at `root` shows up as a link and fails the folder test below
    // instead of being followed. It also reports a failed mkdir, whose own result is ignored
    // because the folder may already exist.
    struct stat info {};
    if (::lstat(root.c_str(), &info) != 0) return trashErrorText("cannot create " + root.string(), errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return root.string() + " is not the user's own folder";
    for (const char* part : {"files", "info"}) {
        const fs::path folder = root / part;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return trashErrorText("cannot create " + folder.string(), errno);
    }
    return std::nullopt;
}

// The top of the file system that holds `path`: the last folder on the way up on its device.
fs::path mountTop(const fs::path& path) {
    struct stat start {};
    if (::stat(path.c_str(), &start) != 0) return path.root_path();
    fs::path top = path;
    // With a drive mounted at /media/usb, the walk from /media/usb/docs reaches /media/usb and
    // stops there, since /media is on another device. The root is its own parent, hence the second
    // condition.
    while (top.has_parent_path() && top != top.root_path()) {
        struct stat parent {};
        if (::stat(top.parent_path().c_str(), &parent) != 0 || parent.st_dev != start.st_dev) break;
        top = top.parent_path();
    }
    return top;
}

// The fallback of -1 makes a folder that cannot be examined differ from the item's device, which
// sends the item to the trash at the top of its file system.
dev_t deviceOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_dev : static_cast<dev_t>(-1);
}

// Reserves a name in `trash`: creates "info/<name>.trashinfo" exclusively and writes `info`.
std::optional<std::string> reserveName(const fs::path& trash, const std::string& base, const std::string& info,
                                       std::string& error) {
    // For the base "notes.txt" the names tried are "notes.txt", "notes.txt.2", "notes.txt.3" and
    // so on, up to the limit.
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "." + std::to_string(attempt);
        std::error_code ignored;
        // An entry in "files" may have no info file, and the later rename could replace it, so
        // such a name counts as taken. symlink_status also sees a link whose target is gone.
        if (fs::exists(fs::symlink_status(trash / "files" / name, ignored))) continue;
        const fs::path infoFile = trash / "info" / (name + ".trashinfo");
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Another item or program holds this name, so the next one is tried; a different error
        // would most likely repeat and ends the search.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            error = trashErrorText("cannot create " + infoFile.string(), errno);
            return std::nullopt;
        }
        const bool written = ::write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
        // Saved at once because close() and unlink() may change errno.
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            ::unlink(infoFile.c_str());
            error = trashErrorText("cannot write " + infoFile.string(), writeError);
            return std::nullopt;
        }
        return name;
    }
    error = "no free name in " + trash.string();
    return std::nullopt;
}

}  // namespace

FreedesktopTrash::FreedesktopTrash(fs::path dataHome, std::shared_ptr<Clock> clock)
    : dataHome_(std::move(dataHome)), clock_(std::move(clock)) {}

std::string FreedesktopTrash::trashInfoText(const std::string& path, WallTime when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percentEncoded(path, "/") + "\nDeletionDate=" + date + "\n";
}

std::optional<std::string> FreedesktopTrash::moveToTrash(const fs::path& item) {
    // A trailing slash leaves the file name empty, so "/tmp/docs/" is refused, as is "/".
    if (!item.is_absolute() || item.filename().empty()) return item.string() + " is not an absolute path to an item";
    struct stat itemInfo {};
    if (::lstat(item.c_str(), &itemInfo) != 0) return trashErrorText("cannot find " + item.string(), errno);
    const fs::path folder = item.parent_path();

    fs::path trash = dataHome_ / "Trash";
    std::string recordedPath = item.string();
    std::error_code ignored;
    fs::create_directories(dataHome_, ignored);
    // rename() cannot cross file systems. For /media/usb/docs/a.txt and user 1000, the trash
    // becomes /media/usb/.Trash-1000 and the recorded path docs/a.txt, which stays right when the
    // drive is mounted elsewhere.
    if (deviceOf(dataHome_) != itemInfo.st_dev) {
        const fs::path top = mountTop(folder);
        trash = top / (".Trash-" + std::to_string(::geteuid()));
        recordedPath = item.lexically_relative(top).string();
    }
    if (auto problem = prepareTrash(trash)) return problem;

    std::string error;
    const auto name =
        reserveName(trash, item.filename().string(), trashInfoText(recordedPath, clock_->now()), error);
    if (!name) return error;
    const fs::path destination = trash / "files" / *name;
    // On failure the info file is removed, or the trash would list an item it does not hold.
    if (::rename(item.c_str(), destination.c_str()) != 0) {
        const int renameError = errno;
        ::unlink((trash / "info" / (*name + ".trashinfo")).c_str());
        return trashErrorText("cannot move " + item.string() + " to " + destination.string(), renameError);
    }
    return std::nullopt;
}

}  // namespace pelmox
