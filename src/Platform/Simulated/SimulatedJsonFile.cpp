#include "Platform/Simulated/SimulatedJsonFile.h"

#include "Platform/Files/AtomicFile.h"

namespace pelmox {

SimulatedJsonFile::SimulatedJsonFile(std::filesystem::path file, std::string category)
    : file_(std::move(file)),
      log_("com.pelmox.sim", std::move(category)),
      watch_(DirectoryWatch::shared({file_.parent_path()})) {}

SimulatedJsonFile::Read SimulatedJsonFile::read() {
    std::lock_guard lock(mutex_);
    const bool changed = refreshLocked();
    return {document_, generation_, changed};
}

std::uint64_t SimulatedJsonFile::generation() {
    std::lock_guard lock(mutex_);
    refreshLocked();
    return generation_;
}

bool SimulatedJsonFile::refreshLocked() {
    if (!lookCursor_.moved(watch_->changes()) && seen_) return false;
    const FileIdentity now = FileIdentity::of(file_);
    if (seen_ == now) return false;
    seen_ = now;
    ++generation_;
    document_.reset();
    if (!now.exists) return true;
    const auto text = readWholeFile(file_);
    if (!text) {
        log_.warning("{} cannot be read", file_);
        return true;
    }
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded()) {
        log_.warning("{} is not JSON; ignored until it changes", file_);
        return true;
    }
    document_ = std::move(parsed);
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
    if (auto error = ensurePrivateDirectory(file_.parent_path())) return error;
    if (auto error = writeFileAtomically(file_, document.dump(2) + "\n", 0600)) return error;
    seen_ = FileIdentity::of(file_);
    ++generation_;
    document_ = document;
    return std::nullopt;
}

}  // namespace pelmox
