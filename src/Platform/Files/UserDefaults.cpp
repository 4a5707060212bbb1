/*
 * Keeps a JSON object in memory as the working copy of a preferences file. Loading fills the
 * object or records a notice, reads are answered from memory alone, and each change is made in
 * memory first and then written out as the whole object. One mutex guards all of this state, and
 * the methods ending in Locked expect their caller to hold it already. The notice left by the last
 * load also decides whether writing is allowed at all.
 */
#include "Platform/Files/UserDefaults.h"

#include <sys/stat.h>

#include <chrono>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/BoundedJson.h"
#include "Platform/Files/Paths.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {
namespace {

const Logger& log() {
    static const Logger& logger = Logger::lasting("com.pelmox.app", "UserDefaults");
    return logger;
}

// Returns where the file went; empty when it could not be moved.
std::filesystem::path moveAside(const std::filesystem::path& file, const std::string& problem) {
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    auto aside = file;
    aside += ".unreadable-" + std::to_string(stamp);
    std::error_code ec;
    // The new name is in the same folder, so the rename stays a change of name and copies nothing.
    // The error_code form reports failure without throwing, so loading can carry on.
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        log().error("Defaults file was unreadable ({}) and could not be moved aside: {}", problem, ec.message());
        return {};
    }
    log().error("Defaults file was unreadable ({}); kept it as {}", problem, aside);
    return aside;
}

// The mode a rewritten file keeps: its own when it exists, else private.
mode_t modeOf(const std::filesystem::path& file) {
    // stat follows links and its st_mode also carries the file type, which the mask removes:
    // 0100644 becomes 0644.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0600;
    return info.st_mode & 07777;
}

// The set's transparent comparator lets find take the string_view without building a string;
// erasing then goes through the iterator.
void forgetReport(std::set<std::string, std::less<>>& reported, std::string_view key) {
    if (const auto found = reported.find(key); found != reported.end()) reported.erase(found);
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    std::lock_guard lock(mutex_);
    loadLocked();
}

UserDefaults& UserDefaults::standard() {
    // Never destroyed: threads still running while the process exits may read it.
    static UserDefaults& instance = *new UserDefaults(Paths::fromEnvironment().defaultsFile());
    return instance;
}

// The caller holds mutex_. State is reset before the file is read, so every early return leaves an
// empty object, which the lookups and set() rely on. lastWriteProblem_ is left alone, since it
// tells of writes and not of loads.
void UserDefaults::loadLocked() {
    values_ = nlohmann::json::object();
    reportedMistypedKeys_.clear();
    loadNotice_.reset();
    auto read = BoundedJson::readFile(file_, maxFileBytes);
    // A missing file is the normal first start: no notice is left, and the first change creates
    // the file.
    if (read.outcome == BoundedJson::Outcome::missing) return;
    if (read.outcome == BoundedJson::Outcome::unreadable) {
        // A passing reason, or one the person can mend: their settings are still in the file.
        log().error("Defaults file {} could not be read ({}); it is left as it is and not written over, and "
                    "Pelmox runs on default settings until it can be read",
                    file_, read.problem);
        loadNotice_ = LoadNotice{LoadNotice::Kind::unreadable, read.problem, {}};
        return;
    }
    // Valid JSON such as [1, 2] parses but has no keys to look up, so it is turned into a refusal
    // and takes the same path as a file that did not parse.
    if (read.parsed() && !read.document.is_object()) read = {BoundedJson::Outcome::refused, {}, "not a JSON object"};
    if (!read.parsed()) {
        // Unlike the unreadable kind, this notice does not stop writeLocked(), so the next change
        // starts a new file under the old name.
        loadNotice_ = LoadNotice{LoadNotice::Kind::movedAside, read.problem, moveAside(file_, read.problem)};
        return;
    }
    values_ = std::move(read.document);
}

std::optional<UserDefaults::LoadNotice> UserDefaults::loadNotice() const {
    std::lock_guard lock(mutex_);
    return loadNotice_;
}

std::optional<std::string> UserDefaults::lastWriteProblem() const {
    std::lock_guard lock(mutex_);
    return lastWriteProblem_;
}

// Changes that could not be saved are lost here, because memory is replaced by what the file
// holds. This is also how a store whose file was unreadable gets to write again: a load that
// succeeds clears the notice.
void UserDefaults::reload() {
    std::lock_guard lock(mutex_);
    loadLocked();
}

// The result is a copy made under the lock, so it stays valid when another thread changes or
// reloads the store.
std::optional<nlohmann::json> UserDefaults::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return *found;
}

// The typed getters pass a type test of the JSON library as a member pointer. Because the test has
// passed whenever a value comes back, their get<T>() calls do not meet a wrong type.
std::optional<nlohmann::json> UserDefaults::typedValue(std::string_view key,
                                                      bool (nlohmann::json::*is)() const noexcept,
                                                      const char* expected) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    if (((*found).*is)()) return *found;
    // emplace reports true only when the key was not yet in the set, which limits the warning to
    // one per key until set(), remove(), removeAll() or a load clears the entry.
    if (reportedMistypedKeys_.emplace(key).second) {
        log().warning("Defaults key \"{}\" holds {} where {} is expected; ignored", std::string(key),
                      found->type_name(), expected);
    }
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto found = typedValue(key, &nlohmann::json::is_string, "a string");
    if (!found) return std::nullopt;
    return found->get<std::string>();
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
    auto found = typedValue(key, &nlohmann::json::is_boolean, "true or false");
    if (!found) return std::nullopt;
    return found->get<bool>();
}

// Only numbers stored as integers pass: 3 is accepted, 3.0 counts as missing.
std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
    auto found = typedValue(key, &nlohmann::json::is_number_integer, "an integer");
    if (!found) return std::nullopt;
    return found->get<std::int64_t>();
}

// Accepts integers as well as fractions, so a stored 3 reads as 3.0.
std::optional<double> UserDefaults::number(std::string_view key) const {
    auto found = typedValue(key, &nlohmann::json::is_number, "a number");
    if (!found) return std::nullopt;
    return found->get<double>();
}

bool UserDefaults::set(std::string_view key, nlohmann::json newValue) {
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = std::move(newValue);
    // The new value may be of the wrong type too, and that deserves a warning of its own.
    forgetReport(reportedMistypedKeys_, key);
    return persistLocked();
}

bool UserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    // Nothing changes for an absent key, so the file is not rewritten.
    if (found == values_.end()) return true;
    values_.erase(found);
    forgetReport(reportedMistypedKeys_, key);
    return persistLocked();
}

bool UserDefaults::removeAll() {
    std::lock_guard lock(mutex_);
    values_ = nlohmann::json::object();
    reportedMistypedKeys_.clear();
    return persistLocked();
}

// The caller holds mutex_ and has already changed values_; a failed write does not undo that
// change.
bool UserDefaults::persistLocked() {
    // With the replace handler, invalid UTF-8 in a string is written as the replacement character;
    // the default handler would throw out of set().
    const std::string text = values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    auto problem = writeLocked(text);
    // Once per kind of failure: a store that retries on a full disk must not fill the log too.
    if (problem && problem != lastWriteProblem_) log().error("Could not save defaults: {}", *problem);
    // Both log decisions compare with the previous outcome, so lastWriteProblem_ may be
    // overwritten only after them. A different problem text is logged again even when the write
    // before it failed too.
    if (!problem && lastWriteProblem_) log().notice("Defaults saved again after failed writes");
    lastWriteProblem_ = std::move(problem);
    return !lastWriteProblem_;
}

// Returns the reason for a failure, or no value on success. The unreadable check comes first, so
// that in this state neither the folder nor the file is touched.
std::optional<std::string> UserDefaults::writeLocked(const std::string& text) {
    if (loadNotice_ && loadNotice_->kind == LoadNotice::Kind::unreadable) {
        return file_.string() + " could not be read (" + loadNotice_->problem + ") and is not written over";
    }
    if (auto error = ensurePrivateDirectory(file_.parent_path())) return error;
    // A file this program would refuse at its next start must not be written either.
    if (text.size() + 1 > maxFileBytes) {
        // The added byte is the final newline. With a limit of 4194304 bytes, a text of 4194303
        // still fits and one of 4194304 does not.
        return "they would take " + std::to_string(text.size() + 1) + " bytes, more than " +
               std::to_string(maxFileBytes);
    }
    // A link the person made stays a link: the file it leads to is the one replaced.
    const auto target = followSymlinks(file_);
    // Without a link the file is always written as 0600; through a link, the target's own mode is
    // kept.
    if (target == file_) return writeFileAtomically(file_, text + "\n", 0600);
    return writeFileAtomically(target, text + "\n", modeOf(target));
}

}  // namespace pelmox
