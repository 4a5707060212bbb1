/*
 * Reads a bundle's JSON information file anew on each describeBundle() call and copies four string
 * keys into a description. A missing file, unparsable text or a non-object gives no value.
 */
#include "Platform/Desktop/FileBundleInfo.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "Platform/Files/BoundedJson.h"
#include "Platform/Files/UntrustedFile.h"

namespace pelmox {
namespace {

// A missing key and one holding a number or null both give no value, so get() meets only strings
// and cannot throw a type error.
std::optional<std::string> stringField(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

std::optional<RunningApplication> FileBundleInfo::runningApplication(std::int32_t) {
    return std::nullopt;
}

std::optional<BundleDescription> FileBundleInfo::describeBundle(const std::string& bundlePath) {
    const auto text =
        readUntrustedFile(std::filesystem::path(bundlePath) / "Contents" / "Info.json", kMaxInfoBytes);
    if (!text) return std::nullopt;
    const auto parsed = BoundedJson::parse(*text);
    const auto& json = parsed.document;
    if (!parsed.parsed() || !json.is_object()) return std::nullopt;
    // An object with none of these keys, such as {}, still yields a description, its four fields
    // empty.
    BundleDescription description;
    description.identifier = stringField(json, "CFBundleIdentifier");
    description.version = stringField(json, "CFBundleShortVersionString");
    description.displayName = stringField(json, "CFBundleDisplayName");
    description.name = stringField(json, "CFBundleName");
    return description;
}

}  // namespace pelmox
