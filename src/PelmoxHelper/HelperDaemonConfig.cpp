/*
 * Turns a JSON config file into checked settings, or into a text that says why it cannot be used.
 * load() opens the file, judges its metadata, reads it under a size cap and parses it, and stops
 * at the first problem. fromJson() then checks the members and reports a bad one by throwing
 * std::invalid_argument, which load() catches and turns into a problem text with the file's name
 * in front.
 */
#include "PelmoxHelper/HelperDaemonConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "Helper/HelperJSONFields.h"
#include "Platform/Files/BoundedJson.h"

namespace pelmox {
namespace {

// The message starts with the member's name, as in "socketPath is not an absolute path", so a
// reader can find the entry to correct.
[[noreturn]] void fail(const std::string& member, const std::string& problem) {
    throw std::invalid_argument(member + " " + problem);
}

std::filesystem::path absolutePath(const nlohmann::json& json, const char* key, const char* fallback) {
    const auto text = helperjson::optionalString(json, key);
    // The fallback is returned as it stands, without the check for an absolute path.
    if (!text) return fallback;
    const std::filesystem::path path(*text);
    if (!path.is_absolute()) fail(key, "is not an absolute path");
    // Normalising works on the text alone: /run/a/../b becomes /run/b without a look at the disk,
    // so symbolic links are not resolved.
    return path.lexically_normal();
}

const nlohmann::json& requiredArray(const nlohmann::json& json, const char* key) {
    const nlohmann::json& member = helperjson::requiredMember(json, key);
    if (!member.is_array()) fail(key, "is not an array");
    return member;
}

std::vector<uid_t> readUids(const nlohmann::json& json) {
    const char* key = "allowedClientUids";
    std::vector<uid_t> uids;
    // The member must be present, but an empty array is accepted and gives an empty list.
    const nlohmann::json& list = requiredArray(json, key);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string name = std::string(key) + "[" + std::to_string(i) + "]";
        const std::int64_t uid = helperjson::integerValue(list[i], name);
        // (uid_t)-1 is "no user" to the kernel, never a peer's uid.
        if (uid < 0 || uid >= static_cast<std::int64_t>(static_cast<uid_t>(-1))) fail(name, "is not a user id");
        // The range check above makes this cast lossless: with a 32-bit uid_t, 4294967294 is the
        // largest id accepted.
        uids.push_back(static_cast<uid_t>(uid));
    }
    return uids;
}

std::vector<std::filesystem::path> readExecutables(const nlohmann::json& json) {
    const char* key = "allowedClientExecutables";
    std::vector<std::filesystem::path> paths;
    const nlohmann::json& list = requiredArray(json, key);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string name = std::string(key) + "[" + std::to_string(i) + "]";
        if (!list[i].is_string()) fail(name, "is not a string");
        const std::filesystem::path path(list[i].get<std::string>());
        if (!path.is_absolute()) fail(name, "is not an absolute path");
        // Whether the executable exists is not checked here; the path is only tidied as text.
        paths.push_back(path.lexically_normal());
    }
    return paths;
}

std::string modeText(mode_t mode) {
    char text[8];
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100664
    // prints as 0664.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why the opened file may not be trusted, or nothing.
std::optional<std::string> ownershipProblem(const struct stat& info, uid_t daemonUid) {
    // load() opens with O_NONBLOCK, so opening a FIFO for reading does not hang and the FIFO is
    // turned down here.
    if (!S_ISREG(info.st_mode)) return "is not a regular file";
    if (info.st_uid != 0 && info.st_uid != daemonUid) {
        return "is owned by uid " + std::to_string(info.st_uid) + ", neither root nor the daemon's user " +
               std::to_string(daemonUid);
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "is writable by others than its owner (mode " + modeText(info.st_mode) + ")";
    }
    if (static_cast<std::uintmax_t>(info.st_size) > HelperDaemonConfig::maxFileBytes) return "is too large";
    return std::nullopt;
}

// Returns nothing on success, with the content appended to `text`; a returned string is the
// problem.
std::optional<std::string> readAll(int fd, std::string& text) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::string("cannot be read: ") + std::strerror(errno);
        if (got == 0) return std::nullopt;
        text.append(buffer, static_cast<std::size_t>(got));
        // The size seen by fstat() goes stale if the file grows during the read, so the cap is
        // checked again on what has arrived. A text of exactly maxFileBytes still passes.
        if (text.size() > HelperDaemonConfig::maxFileBytes) return "is too large";
    }
}

}  // namespace

HelperDaemonConfig HelperDaemonConfig::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw std::invalid_argument("the config is not a JSON object");
    HelperDaemonConfig config;
    config.socketPath = absolutePath(json, "socketPath", defaultSocketPath);
    // The comparison is >= to leave room for the terminating null byte: where sun_path has 108
    // bytes, a path of 107 is the longest accepted.
    if (config.socketPath.native().size() >= sizeof(sockaddr_un{}.sun_path)) {
        fail("socketPath", "is too long for a socket address");
    }
    config.stateDirectory = absolutePath(json, "stateDirectory", defaultStateDirectory);
    config.simulatedMacDirectory = absolutePath(json, "simulatedMacDirectory", defaultSimulatedMacDirectory);
    // The fallback is the value read one line earlier, so this has to stay after
    // simulatedMacDirectory.
    config.simulatedSmcDirectory = absolutePath(json, "simulatedSmcDirectory", config.simulatedMacDirectory.c_str());
    config.allowedClientUids = readUids(json);
    config.allowedClientExecutables = readExecutables(json);
    // An absent or null member leaves the delay at the value the config object was created with.
    // Zero is a valid setting.
    if (const auto found = json.find("clientReleaseDelaySeconds"); found != json.end() && !found->is_null()) {
        const std::int64_t seconds = helperjson::integerValue(*found, "clientReleaseDelaySeconds");
        if (seconds < 0 || seconds > maxClientReleaseDelaySeconds) {
            fail("clientReleaseDelaySeconds", "is outside 0..." + std::to_string(maxClientReleaseDelaySeconds));
        }
        config.clientReleaseDelay = std::chrono::seconds(seconds);
    }
    return config;
}

HelperDaemonConfigLoadResult HelperDaemonConfig::load(const std::filesystem::path& file, uid_t daemonUid) {
    const std::string name = file.string();
    // Checked and read through one descriptor, so the file judged is the file read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {std::nullopt, name + " cannot be opened: " + std::strerror(errno)};
    struct stat info {};
    std::optional<std::string> problem;
    std::string text;
    if (::fstat(fd, &info) != 0) {
        problem = std::string("cannot be examined: ") + std::strerror(errno);
    } else {
        problem = ownershipProblem(info, daemonUid);
    }
    // The content is read only if the metadata raised no problem, so the first problem found is
    // the one reported.
    if (!problem) problem = readAll(fd, text);
    ::close(fd);
    if (problem) return {std::nullopt, name + " " + *problem};

    const auto parsed = BoundedJson::parse(text);
    if (!parsed.parsed()) return {std::nullopt, name + " is " + parsed.problem};
    const nlohmann::json& json = parsed.document;
    try {
        return {fromJson(json), {}};
    } catch (const std::invalid_argument& error) {
        // Only std::invalid_argument becomes a result here; an exception of another type leaves
        // load().
        return {std::nullopt, name + ": " + error.what()};
    }
}

}  // namespace pelmox
