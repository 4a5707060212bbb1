/*
 * Supplies the identity values used to recognise the application and its helper: a signing team, a
 * hash of the running executable and a requirement text. The team and the hash are worked out on
 * first use and kept for the life of the process, while the requirement is built afresh from its
 * arguments.
 */
#include "Services/HelperClient/HelperIdentity.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>
#include <stdexcept>

#ifndef PELMOX_TEAM_IDENTIFIER
#define PELMOX_TEAM_IDENTIFIER "K4ZQ8TLM2V"
#endif

namespace pelmox {
namespace {

// Writes the high half of each byte first, so 0x3a gives 3 and then 10, which is "3a".
std::string hexOf(const unsigned char* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}

}  // namespace

std::string TeamIdentifierCache::value() {
    {
        std::lock_guard lock(mutex_);
        // An optional tells "resolved to an empty text" from "not resolved yet", so an empty team
        // is not looked up again.
        if (cached_) return *cached_;
    }
    std::string resolved = resolve_ ? resolve_() : std::string();
    std::lock_guard lock(mutex_);
    cached_ = resolved;
    return resolved;
}

std::string HelperIdentity::bundleTeamIdentifier() {
    static TeamIdentifierCache cache([] { return std::string(PELMOX_TEAM_IDENTIFIER); });
    return cache.value();
}

std::optional<std::string> HelperIdentity::sha256Hex(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // The owning pointer frees the context on each early return below.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::array<char, 64 * 1024> buffer{};
    while (in) {
        in.read(buffer.data(), buffer.size());
        // The last read usually comes up short and fails the stream, yet its bytes still count. A
        // file of 70000 bytes is hashed as 65536 and then 4464.
        const auto got = in.gcount();
        if (got > 0 && EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) {
            return std::nullopt;
        }
    }
    // The loop also stops on a read error, and a hash of half a file must not pass for the whole.
    if (in.bad()) return std::nullopt;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return std::nullopt;
    return hexOf(digest.data(), length);
}

std::optional<std::string> HelperIdentity::currentBundleCDHash() {
    // The running image does not change under the process: /proc/self/exe stays the file it was
    // started from even when a rebuild replaces the path.
    static const std::optional<std::string> hash = sha256Hex("/proc/self/exe");
    return hash;
}

std::string HelperIdentity::strictRequirement(std::string_view identifier, std::string_view team) {
    // Checked before any text is built, since a quote would end the quoted value early.
    if (identifier.find('"') != std::string_view::npos || team.find('"') != std::string_view::npos) {
        throw std::invalid_argument("a code requirement value must not contain a double quote");
    }
    std::string text = "anchor apple generic";
    text += " and identifier \"";
    text += identifier;
    text += "\" and certificate leaf[subject.OU] = \"";
    text += team;
    text += "\" and certificate leaf[field.1.2.840.113635.100.6.1.13] exists";
    return text;
}

}  // namespace pelmox
