#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// Who the application and its helper are, in the form the rest of the system compares:
// the signing team (a build setting, "K4ZQ8TLM2V" by default; empty refuses every helper
// connection), the code hash of the running program (lowercase hexadecimal SHA-256 of its
// executable) and the requirement text placed on the helper's connection.
struct HelperIdentity {
    static constexpr std::string_view defaultTeamIdentifier = "K4ZQ8TLM2V";
    static constexpr std::string_view helperIdentifier = "com.pelmox.app.helper";

    // The application's signing team; resolved once per process and cached, also when empty.
    // Safe from any thread.
    static std::string bundleTeamIdentifier();

    // The running program's code hash; none when its executable cannot be read. Computed once.
    static std::optional<std::string> currentBundleCDHash();

    // Lowercase hexadecimal SHA-256 of a file's bytes; none when it cannot be read.
    static std::optional<std::string> sha256Hex(const std::filesystem::path& file);

    // "anchor apple generic and identifier "<identifier>" and certificate leaf[subject.OU] =
    // "<team>" and certificate leaf[field.1.2.840.113635.100.6.1.13] exists". Both values are
    // quoted verbatim; one that contains a double quote would change the requirement's meaning
    // and is refused with std::invalid_argument.
    static std::string strictRequirement(std::string_view identifier, std::string_view team);
};

// A value resolved on first use and kept: the lock guards only the cache, never the resolver,
// so two first calls may both resolve and the later store wins with an equal value.
class TeamIdentifierCache {
public:
    explicit TeamIdentifierCache(std::function<std::string()> resolve) : resolve_(std::move(resolve)) {}

    std::string value();

private:
    std::function<std::string()> resolve_;
    std::mutex mutex_;
    std::optional<std::string> cached_;
};

}  // namespace pelmox
