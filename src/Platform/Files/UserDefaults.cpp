#include "Platform/Files/UserDefaults.h"

#include <chrono>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/Paths.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {
namespace {

const Logger& log() {
    static const Logger logger{"com.pelmox.app", "UserDefaults"};
    return logger;
}

void moveAside(const std::filesystem::path& file) {
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    auto aside = file;
    aside += ".unreadable-" + std::to_string(stamp);
    std::error_code ec;
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        log().error("Could not move unreadable defaults file aside: {}", ec.message());
    } else {
        log().error("Defaults file was unreadable; kept it as {}", aside);
    }
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    std::lock_guard lock(mutex_);
    loadLocked();
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults instance(Paths::fromEnvironment().defaultsFile());
    return instance;
}

void UserDefaults::loadLocked() {
    values_ = nlohmann::json::object();
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return;
    const auto text = readWholeFile(file_);
    if (!text) {
        log().error("Could not read defaults file {}", file_);
        return;
    }
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        moveAside(file_);
        return;
    }
    values_ = std::move(parsed);
}

void UserDefaults::reload() {
    std::lock_guard lock(mutex_);
    loadLocked();
}

std::optional<nlohmann::json> UserDefaults::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return *found;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto found = value(key);
    if (!found || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
    auto found = value(key);
    if (!found || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
    auto found = value(key);
    if (!found || !found->is_number_integer()) return std::nullopt;
    return found->get<std::int64_t>();
}

std::optional<double> UserDefaults::number(std::string_view key) const {
    auto found = value(key);
    if (!found || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

bool UserDefaults::set(std::string_view key, nlohmann::json newValue) {
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = std::move(newValue);
    return persistLocked();
}

bool UserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return true;
    values_.erase(found);
    return persistLocked();
}

bool UserDefaults::removeAll() {
    std::lock_guard lock(mutex_);
    values_ = nlohmann::json::object();
    return persistLocked();
}

bool UserDefaults::persistLocked() {
    if (auto error = ensurePrivateDirectory(file_.parent_path())) {
        log().error("Could not save defaults: {}", *error);
        return false;
    }
    const std::string text = values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    if (auto error = writeFileAtomically(file_, text + "\n", 0600)) {
        log().error("Could not save defaults: {}", *error);
        return false;
    }
    return true;
}

}  // namespace pelmox
