/*
 * Converts between the "workspace" member of the machine document and a SimulatedWorkspace, and
 * reads or edits it through the SimulatedMac. In fromJson an absent member leaves its field empty
 * and one of the wrong kind throws. The reader's current() turns that exception into a warning and
 * an empty workspace, while update() does not catch it.
 */
#include "Platform/Simulated/Desktop/SimulatedWorkspace.h"

#include <stdexcept>

#include "Platform/Simulated/SimulatedMac.h"

namespace pelmox {
namespace {

using nlohmann::json;

// `key` is the path below "workspace": "applications.com.example.app" gives
// "workspace.applications.com.example.app" in the message.
[[noreturn]] void fail(const std::string& key, const char* expected) {
    throw std::invalid_argument("machine file: \"workspace." + key + "\" must be " + expected);
}

// The result points into `object`. A JSON null is not the same as an absent member: "files": null
// is found here and then refused as no array.
const json* findWorkspaceMember(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void readApplications(const json& object, SimulatedWorkspace& workspace) {
    const json* value = findWorkspaceMember(object, "applications");
    if (value == nullptr) return;
    if (!value->is_object()) fail("applications", "an object of bundle identifiers to locations");
    for (const auto& [bundleID, location] : value->items()) {
        if (!location.is_string()) fail("applications." + bundleID, "a string");
        workspace.applications.emplace(bundleID, location.get<std::string>());
    }
}

// Hands the strings over one by one, so the same checks serve the set of files, where duplicates
// collapse, and the vectors, which keep order and repeats.
void readStringList(const json& object, const char* key, const std::function<void(std::string)>& add) {
    const json* value = findWorkspaceMember(object, key);
    if (value == nullptr) return;
    if (!value->is_array()) fail(key, "an array of strings");
    for (const auto& element : *value) {
        if (!element.is_string()) fail(key, "an array of strings");
        add(element.get<std::string>());
    }
}

void readPreferences(const json& object, SimulatedWorkspace& workspace) {
    const json* value = findWorkspaceMember(object, "preferences");
    if (value == nullptr) return;
    if (!value->is_object()) fail("preferences", "an object of domains");
    for (const auto& [domain, keys] : value->items()) {
        if (!keys.is_object()) fail("preferences." + domain, "an object");
        workspace.preferences.emplace(domain, PropertyValue::fromJson(keys));
    }
}

}  // namespace

SimulatedWorkspace SimulatedWorkspace::fromJson(const json& machineDocument) {
    SimulatedWorkspace workspace;
    const json* object = machineDocument.is_object() ? findWorkspaceMember(machineDocument, member) : nullptr;
    if (object == nullptr) return workspace;
    if (!object->is_object()) throw std::invalid_argument("machine file: \"workspace\" must be an object");
    readApplications(*object, workspace);
    readStringList(*object, "files", [&](std::string path) { workspace.files.insert(std::move(path)); });
    readPreferences(*object, workspace);
    readStringList(*object, "unopenableURLs",
                   [&](std::string prefix) { workspace.unopenableURLs.push_back(std::move(prefix)); });
    readStringList(*object, "runningApplications",
                   [&](std::string id) { workspace.runningApplications.push_back(std::move(id)); });
    return workspace;
}

void SimulatedWorkspace::writeJson(json& machineDocument) const {
    // operator[] adds a null where the member is absent, and the next line makes that, or any
    // other non-object, an empty object. An existing object is kept, so members not written below
    // survive.
    json& object = machineDocument[member];
    if (!object.is_object()) object = json::object();
    object["applications"] = applications;
    object["files"] = files;
    object["preferences"] = PropertyValue(preferences).toJson();
    object["unopenableURLs"] = unopenableURLs;
    object["runningApplications"] = runningApplications;
}

bool SimulatedWorkspace::canOpen(const std::string& url) const {
    for (const auto& prefix : unopenableURLs) {
        // The match is case-sensitive and from the start: "x-apple-battery:" refuses
        // "x-apple-battery:limit" but not "X-Apple-Battery:limit".
        if (url.starts_with(prefix)) return false;
    }
    return true;
}

SimulatedWorkspaceReader::SimulatedWorkspaceReader(std::shared_ptr<SimulatedMac> mac) : mac_(std::move(mac)) {}

SimulatedWorkspace SimulatedWorkspaceReader::current() const {
    // Held until the parse is done, because `document` refers into it.
    const auto reading = mac_->current();
    const json& document = *reading->machine.source;
    try {
        return SimulatedWorkspace::fromJson(document);
    } catch (const std::invalid_argument& error) {
        std::lock_guard lock(mutex_);
        // Compared with the last logged error only, and a good read does not clear it: errors A,
        // A, B, A log three times.
        if (lastError_ != error.what()) {
            lastError_ = error.what();
            log_.warning("workspace of the machine file ignored: {}", lastError_);
        }
        return {};
    }
}

void SimulatedWorkspaceReader::update(const std::function<void(SimulatedWorkspace&)>& change) {
    mac_->update([&](SimulatedMachine& machine) {
        // Starts from the machine being updated, not from current(): a malformed workspace throws
        // here, where current() would give an empty one that then replaced the person's entries.
        SimulatedWorkspace workspace = SimulatedWorkspace::fromJson(*machine.source);
        change(workspace);
        workspace.writeJson(machine.source.edit());
    });
}

}  // namespace pelmox
