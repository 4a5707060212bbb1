/*
 * Loads and saves the helper's state file through a descriptor of its directory, so that the
 * ownership check and the later file operations concern the same folder. Loading tells missing
 * state from corrupt state, and read() turns both into empty defaults. Saving encodes the state,
 * replaces the file through a temporary one, syncs the directory and reads the file back. Each
 * failure to save is thrown with the step it belongs to.
 */
#include "PelmoxHelper/HelperPersistence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/PinnedDirectory.h"
#include "Platform/Files/ScopedUmask.h"

namespace pelmox {
namespace {

using PersistenceError = HelperPersistence::PersistenceError;
using UnderlyingError = HelperPersistence::UnderlyingError;

std::string prefix(PersistenceError::Case kind) {
    switch (kind) {
        case PersistenceError::Case::directoryCreate: return "mkdir failed: ";
        case PersistenceError::Case::write: return "write failed: ";
        case PersistenceError::Case::rename: return "atomic rename failed: ";
        case PersistenceError::Case::verify: return "read-back verify failed: ";
    }
    return "";
}

// Closes its descriptor at the end of the scope, also when an exception leaves it. A negative
// value from a failed open may be held and is not closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The state directory reached without following a symbolic link on the way (every folder on it
// root's or this user's; `create`: the directory itself made 0700 when missing) and checked to
// belong to this user; -1 with errno set otherwise.
int openOwnedDirectory(const std::filesystem::path& directory, bool create = false) {
    DirectoryWalk walk;
    walk.owners = {::geteuid()};
    if (create) walk.createLast = 0700;
    std::error_code error;
    const int fd = openDirectoryWithoutLinks(std::filesystem::absolute(directory, error), walk);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // close may overwrite errno, which the callers read to learn why opening failed.
        const int errorNumber = errno;
        ::close(fd);
        errno = errorNumber;
        return -1;
    }
    // The walk also accepts folders owned by root, so the last one needs this stricter test.
    if (info.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

}  // namespace

UnderlyingError UnderlyingError::posix(int errorNumber) {
    return UnderlyingError{"POSIX", errorNumber, std::strerror(errorNumber)};
}

std::string UnderlyingError::description() const {
    // An empty domain marks a plain message, such as the one write() passes on when the state
    // cannot be encoded.
    if (domain.empty()) return localizedDescription;
    return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + localizedDescription + "\"";
}

// The base class is initialised first, so the message is built before underlying is moved from.
PersistenceError::PersistenceError(Case kind, UnderlyingError underlying)
    : std::runtime_error(prefix(kind) + underlying.description()), kind_(kind), underlying_(std::move(underlying)) {}

HelperPersistence::HelperPersistence(std::filesystem::path directory, Options options)
    : directory_(std::move(directory)), options_(std::move(options)) {}

HelperPersistence::LoadResult HelperPersistence::loadState() const {
    // Cleared so that a leftover value is not taken for the cause of a failure below.
    errno = 0;
    const FileDescriptor dir(openOwnedDirectory(directory_));
    if (dir.get() < 0) {
        // A directory that does not exist yet is no corruption; the same goes for a missing file
        // below.
        if (errno == ENOENT) return {};
        return {LoadResult::Case::corrupt, {}, UnderlyingError::posix(errno).description()};
    }
    int errorNumber = 0;
    const auto text = readFileAt(dir.get(), stateFileName, &errorNumber);
    if (!text) {
        if (errorNumber == ENOENT) return {};
        return {LoadResult::Case::corrupt, {}, UnderlyingError::posix(errorNumber).description()};
    }
    // Text that cannot be parsed is reported as corrupt together with the parser's message.
    try {
        return {LoadResult::Case::loaded, HelperState::fromFileText(*text), {}};
    } catch (const std::invalid_argument& error) {
        return {LoadResult::Case::corrupt, {}, error.what()};
    }
}

// Callers get a usable state in all three cases; those that must tell real state from defaults
// pass outcome.
HelperState HelperPersistence::read(LoadResult::Case* outcome) const {
    const LoadResult result = loadState();
    if (outcome) *outcome = result.kind;
    switch (result.kind) {
        case LoadResult::Case::loaded: return result.state;
        case LoadResult::Case::missing:
            log_.notice("state.json missing — first run or post-uninstall reinstall; continuing with empty defaults");
            break;
        case LoadResult::Case::corrupt:
            log_.fault("state.json corrupt — {}; continuing with empty defaults until next setChargeLimit",
                       result.error);
            break;
    }
    return HelperState::empty();
}

// The caller owns the returned descriptor and must close it.
int HelperPersistence::ensureDirectory() const {
    errno = 0;
    const int fd = openOwnedDirectory(directory_, true);
    if (fd < 0) throw PersistenceError(PersistenceError::Case::directoryCreate, UnderlyingError::posix(errno));
    // The creation mode applies only to a new directory, so one that already existed is tightened
    // here. Working on the descriptor changes the very folder that was checked.
    if (::fchmod(fd, 0700) != 0) {
        const int errorNumber = errno;
        ::close(fd);
        throw PersistenceError(PersistenceError::Case::directoryCreate, UnderlyingError::posix(errorNumber));
    }
    return fd;
}

void HelperPersistence::write(const HelperState& state) {
    // Masks group and other bits on whatever is created below: a request for 0666 would yield
    // 0600.
    const ScopedUmask mask(077);
    const FileDescriptor dir(ensureDirectory());
    std::string payload;
    // Encoding comes before the replacement, so a state that cannot be encoded leaves the old file
    // as it was.
    try {
        payload = state.fileText();
    } catch (const std::invalid_argument& error) {
        throw PersistenceError(PersistenceError::Case::write, UnderlyingError{"", 0, error.what()});
    }
    AtomicReplaceOptions replace;
    replace.mode = 0600;
    // The temporary name is the same for every write, so a file left by an interrupted one would
    // be in the way.
    replace.removeStaleTemp = true;
    replace.renameAt = options_.renameAt;
    if (const auto failure = replaceFileAt(dir.get(), stateFileName, tempFileName, payload, replace)) {
        // Only the rename step has its own case; a failure in another step of the replacement
        // counts as a write failure.
        const auto kind = failure->step == AtomicReplaceStep::rename ? PersistenceError::Case::rename
                                                                      : PersistenceError::Case::write;
        throw PersistenceError(kind, UnderlyingError::posix(failure->errorNumber));
    }
    // Syncing the directory makes the rename itself durable. A failure is only logged, because the
    // new file is already in place.
    if (::fsync(dir.get()) != 0) {
        log_.error("fsync parent dir: open({}) errno={}", directory_, errno);
    }
    int errorNumber = 0;
    const auto readBack = readFileAt(dir.get(), stateFileName, &errorNumber);
    if (!readBack) throw PersistenceError(PersistenceError::Case::verify, UnderlyingError::posix(errorNumber));
    // Compares the full contents, while the message gives only the sizes, so two equal numbers
    // there mean that the bytes differ. The new file stays in place when this throws.
    if (*readBack != payload) {
        throw PersistenceError(PersistenceError::Case::verify,
                               UnderlyingError{mismatchDomain, -1,
                                               "on-disk bytes (" + std::to_string(readBack->size()) +
                                                   ") differ from intended payload (" +
                                                   std::to_string(payload.size()) + ")"});
    }
}

}  // namespace pelmox
