/*
 * Keeps a parsed copy of one JSON file in step with the disk. Reads, generation queries and
 * updates first pass through refreshLocked(), which compares the file's identity with the last one
 * seen and parses only on a difference. Writes go through writeLocked(), which refreshes that copy
 * itself. One mutex covers the copy, its identity, the problem text and the generation.
 */
#include "Platform/Simulated/SimulatedJsonFile.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/BoundedJson.h"

namespace pelmox {

// watch_ is built from file_, so file_ must stay declared before it.
SimulatedJsonFile::SimulatedJsonFile(std::filesystem::path file, std::string category)
    : file_(std::move(file)),
      log_("com.pelmox.sim", std::move(category)),
      watch_(DirectoryWatch::shared({file_.parent_path()})) {}

SimulatedJsonFile::Read SimulatedJsonFile::read() {
    std::lock_guard lock(mutex_);
    const bool changed = refreshLocked();
    return {document_, generation_, changed, problem_};
}

std::uint64_t SimulatedJsonFile::generation() {
    std::lock_guard lock(mutex_);
    refreshLocked();
    return generation_;
}

bool SimulatedJsonFile::refreshLocked(bool force) {
    // The first look always goes to the disk because seen_ is still empty, so even a missing file
    // takes the generation from 0 to 1.
    if (!force && !lookCursor_.moved(watch_->changes()) && seen_) return false;
    const FileIdentity now = FileIdentity::of(file_);
    if (seen_ == now) return false;
    // Taken before parsing, so a file replaced during the parse differs from seen_ at the next
    // look.
    seen_ = now;
    ++generation_;
    document_.reset();
    problem_.clear();
    if (!now.exists) return true;
    auto read = BoundedJson::readFile(file_, maxFileBytes);
    if (read.parsed()) {
        document_ = std::move(read.document);
        return true;
    }
    // Gone between the look and the read: the next look counts it as missing.
    if (read.outcome == BoundedJson::Outcome::missing) return true;
    problem_ = read.problem;
    log_.warning("{} cannot be read ({}); ignored until it changes", file_, problem_);
    return true;
}

std::shared_ptr<WakeableRepetition> SimulatedJsonFile::watch(const std::shared_ptr<Clock>& clock,
                                                           SimulatedWatchMode mode, std::function<bool()> look) {
    return startSimulatedWatch(
        clock, mode, *watch_,
        [look = std::move(look), weakWatch = std::weak_ptr(watch_)]() -> std::optional<Duration> {
            if (!look()) return std::nullopt;
            // Held weakly: the last reference must not go on the watch's own thread.
            const auto watch = weakWatch.lock();
            return watch && watch->watching() ? WakeableRepetition::untilWoken : Duration(simulatedWatchInterval);
        });
}

std::optional<std::string> SimulatedJsonFile::write(const nlohmann::json& document) {
    std::lock_guard lock(mutex_);
    return writeLocked(document);
}

// `edit` runs with mutex_ held and must not call back into this object. It works on a copy, so a
// problem it returns leaves document_ as it was.
std::optional<std::string> SimulatedJsonFile::update(const Edit& edit) {
    std::lock_guard lock(mutex_);
    refreshLocked(true);
    if (!problem_.empty()) return file_.string() + " cannot be read (" + problem_ + ")";
    nlohmann::json document = document_.value_or(nlohmann::json::object());
    if (!document.is_object()) return file_.string() + " does not hold a JSON object";
    if (auto problem = edit(document)) return problem;
    // A missing file has no document_, so an edit that leaves {} still creates the file.
    if (document_ && document == *document_) return std::nullopt;
    return writeLocked(document);
}

std::optional<std::string> SimulatedJsonFile::writeLocked(const nlohmann::json& document) {
    if (auto error = ensurePrivateDirectory(file_.parent_path())) return error;
    if (auto error = writeFileAtomically(file_, document.dump(2) + "\n", 0600)) return error;
    // Keeps the next look from counting this write again: generation 4 becomes 5, not 6.
    seen_ = FileIdentity::of(file_);
    ++generation_;
    document_ = document;
    problem_.clear();
    return std::nullopt;
}

}  // namespace pelmox
