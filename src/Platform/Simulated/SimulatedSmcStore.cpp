/*
 * Keeps the simulated controller's keys in a map and moves them between memory and a JSON file.
 * Both load and update parse through fromJson, which throws on the first bad field; load logs that
 * and returns no value, while update returns it as an error text. Changes to the file go through
 * update, which holds a lock file from reading to writing so that two writers cannot lose each
 * other's edits. Readers take no lock and rely on the file being replaced whole. checkKey guards
 * both ways into the map, so stored keys have valid lengths.
 */
#include "Platform/Simulated/SimulatedSmcStore.h"

#include <fcntl.h>

#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/BoundedJson.h"
#include "Platform/Files/FileLock.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Values/Hex.h"

namespace pelmox {
namespace {

const Logger& smcStoreLog() {
    static const Logger& logger = Logger::lasting("com.pelmox.sim", "SimulatedSmc");
    return logger;
}

// How long update waits for another writer before it gives up and returns the lock's error.
constexpr auto smcLockTimeout = std::chrono::milliseconds(2000);

// Throws std::invalid_argument when `text` is not JSON or nests too deep.
nlohmann::json parsedStore(std::string_view text) {
    auto parsed = BoundedJson::parse(text);
    if (!parsed.parsed()) throw std::invalid_argument(parsed.problem);
    return std::move(parsed.document);
}

struct NamedKeySet {
    SmcKeySet keySet;
    std::string_view name;
};
// Both name lookups search this table, so a name written by one is understood by the other.
constexpr std::array<NamedKeySet, 4> keySetNames{{
    {SmcKeySet::newer, "newer"},
    {SmcKeySet::older, "older"},
    {SmcKeySet::both, "both"},
    {SmcKeySet::none, "none"},
}};

// Rail defaults: the built-in laptop charging on its adapter.
constexpr std::array<std::pair<const char*, float>, 6> railDefaults{{
    {"PSTR", 14.2F}, {"PPBR", 41.3F}, {"PDTR", 58.4F}, {"PU1R", 0.0F}, {"PU2R", 0.0F}, {"PDBR", 1.6F},
}};

// Names and types are packed into 32-bit codes, hence exactly four bytes: "flt " needs its
// trailing space. The 32-byte limit keeps a value within the struct call's buffer, into which the
// connection copies it without a further check.
void checkKey(const std::string& name, const SimulatedSmcKey& key) {
    if (name.size() != 4) throw std::invalid_argument("SMC key name \"" + name + "\" is not four bytes");
    if (key.type.size() != 4) throw std::invalid_argument("keys." + name + ".type is not four bytes");
    if (key.bytes.empty() || key.bytes.size() > 32) {
        throw std::invalid_argument("keys." + name + ".bytes must hold 1 to 32 bytes");
    }
}

// Only an absent member takes the fallback. One of the wrong type, such as "writable": 1, throws
// and makes the whole store unreadable.
bool readFlag(const nlohmann::json& entry, const char* member, bool fallback, const std::string& field) {
    const auto found = entry.find(member);
    if (found == entry.end()) return fallback;
    if (!found->is_boolean()) throw std::invalid_argument(field + "." + member + " is not a boolean");
    return found->get<bool>();
}

// Checks the JSON shape first and the lengths last, through checkKey, so the error names the field
// at fault. The type and bytes members are required; the two flags are optional.
SimulatedSmcKey keyFromJson(const std::string& name, const nlohmann::json& entry) {
    const std::string field = "keys." + name;
    if (!entry.is_object()) throw std::invalid_argument(field + " is not an object");
    const auto type = entry.find("type");
    if (type == entry.end() || !type->is_string()) throw std::invalid_argument(field + ".type is missing");
    const auto hex = entry.find("bytes");
    if (hex == entry.end() || !hex->is_string()) throw std::invalid_argument(field + ".bytes is missing");
    auto bytes = bytesFromHex(hex->get<std::string>());
    if (!bytes) throw std::invalid_argument(field + ".bytes is not hexadecimal");
    SimulatedSmcKey key{type->get<std::string>(), std::move(*bytes), readFlag(entry, "writable", true, field),
                        readFlag(entry, "ignoresWrites", false, field)};
    checkKey(name, key);
    return key;
}

// Never through a symbolic link: the store may be read by a privileged helper.
std::optional<std::string> readNoFollow(const std::filesystem::path& file) {
    return readFileAt(AT_FDCWD, file.string());
}

}  // namespace

std::string_view smcKeySetName(SmcKeySet keySet) {
    for (const auto& entry : keySetNames) {
        if (entry.keySet == keySet) return entry.name;
    }
    // Reached only by a value outside the table. It agrees with keySetForDirectory, which also
    // falls back to the newer set.
    return "newer";
}

std::optional<SmcKeySet> smcKeySetFromName(std::string_view name) {
    for (const auto& entry : keySetNames) {
        if (entry.name == name) return entry.keySet;
    }
    return std::nullopt;
}

// The set "both" passes both tests below and "none" passes neither, which leaves just the power
// rails. The control keys take the struct's defaults, so they are writable, and their zero bytes
// mean released.
SimulatedSmcStore SimulatedSmcStore::defaults(SmcKeySet keySet) {
    SimulatedSmcStore store;
    const bool newer = keySet == SmcKeySet::newer || keySet == SmcKeySet::both;
    const bool older = keySet == SmcKeySet::older || keySet == SmcKeySet::both;
    if (newer) {
        store.setKey("CHTE", {"ui32", {0, 0, 0, 0}});
        store.setKey("CHIE", {"hex_", {0}});
    }
    if (older) {
        store.setKey("CH0B", {"hex_", {0}});
        store.setKey("CH0C", {"hex_", {0}});
        store.setKey("CH0I", {"ui8 ", {0}});
        store.setKey("CH0J", {"ui8 ", {0}});
    }
    for (const auto& [name, watts] : railDefaults) store.setKey(name, floatKey(watts));
    return store;
}

SimulatedSmcStore SimulatedSmcStore::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw std::invalid_argument("SMC store is not a JSON object");
    const auto version = json.find("formatVersion");
    // A missing version is accepted as the current one. A present one must be the integer 1: 2,
    // "1" and 1.0 are all refused.
    if (version != json.end() && (!version->is_number_integer() || version->get<std::int64_t>() != currentFormatVersion)) {
        throw std::invalid_argument("formatVersion is not " + std::to_string(currentFormatVersion));
    }
    const auto keys = json.find("keys");
    if (keys == json.end() || !keys->is_object()) throw std::invalid_argument("keys is missing");
    SimulatedSmcStore store;
    // Writes to the map directly because keyFromJson has already run checkKey. An empty keys
    // object is valid and gives a store without keys.
    for (const auto& [name, entry] : keys->items()) store.keys_[name] = keyFromJson(name, entry);
    return store;
}

// Writes every member of a key, flags at their defaults included, so fromJson gives back an equal
// store.
nlohmann::json SimulatedSmcStore::toJson() const {
    nlohmann::json keys = nlohmann::json::object();
    for (const auto& [name, key] : keys_) {
        keys[name] = {{"type", key.type},
                      {"bytes", hexString(key.bytes)},
                      {"writable", key.writable},
                      {"ignoresWrites", key.ignoresWrites}};
    }
    return {{"formatVersion", currentFormatVersion}, {"keys", std::move(keys)}};
}

std::optional<SimulatedSmcStore> SimulatedSmcStore::load(const std::filesystem::path& directory) {
    const auto text = readNoFollow(directory / fileName);
    // A missing file is not logged, as it is the normal state before the first write. Callers that
    // must tell it from a broken store have to check for the file themselves, as the connection
    // does.
    if (!text) return std::nullopt;
    try {
        return fromJson(parsedStore(*text));
    } catch (const std::exception& error) {
        smcStoreLog().error("SMC store {} unreadable: {}", directory / fileName, error.what());
        return std::nullopt;
    }
}

std::optional<std::string> SimulatedSmcStore::update(const std::filesystem::path& directory,
                                                     SmcKeySet keySetIfMissing,
                                                     const std::function<bool(SimulatedSmcStore&)>& change) {
    // The directory has to exist before the lock file can be created in it.
    if (auto error = ensureDirectoryExists(directory)) return error;
    std::string lockError;
    // The lock is on a file of its own because each write replaces the store file, and a lock on
    // that would stay with the replaced one. It is held until the function returns, so the read,
    // the change and the write form one step.
    const auto lock = FileLock::acquire(directory / lockFileName, smcLockTimeout, &lockError);
    if (!lock) return lockError;
    const auto file = directory / fileName;
    SimulatedSmcStore store;
    bool created = false;
    if (const auto text = readNoFollow(file)) {
        try {
            store = fromJson(parsedStore(*text));
        } catch (const std::exception& error) {
            // A store that does not parse is reported and left as it is; replacing it with
            // defaults would lose its keys.
            return "SMC store " + file.string() + " unreadable: " + error.what();
        }
    } else {
        store = defaults(keySetIfMissing);
        created = true;
    }
    // An empty callback is allowed and only makes sure that the store exists.
    const bool changed = change ? change(store) : false;
    if (!changed && !created) return std::nullopt;
    return writeFileAtomically(file, store.toJson().dump(2) + "\n", 0644);
}

// Any problem with the machine file quietly gives the newer set, so a caller cannot tell a default
// from a named choice.
SmcKeySet SimulatedSmcStore::keySetForDirectory(const std::filesystem::path& directory) {
    const auto text = readNoFollow(directory / machineFileName);
    if (!text) return SmcKeySet::newer;
    const auto parsed = BoundedJson::parse(*text);
    const auto& machine = parsed.document;
    if (!parsed.parsed() || !machine.is_object()) return SmcKeySet::newer;
    const auto member = machine.find(machineKeySetMember);
    if (member == machine.end() || !member->is_string()) return SmcKeySet::newer;
    return smcKeySetFromName(member->get<std::string>()).value_or(SmcKeySet::newer);
}

// The pointer leads into the map. It stays valid while other keys are added, but setKey on the
// same name overwrites what it points to and removeKey ends it, so copy the key before editing it.
const SimulatedSmcKey* SimulatedSmcStore::key(std::string_view name) const {
    const auto found = keys_.find(name);
    return found == keys_.end() ? nullptr : &found->second;
}

void SimulatedSmcStore::setKey(const std::string& name, SimulatedSmcKey key) {
    // Checking before the map is touched means that a refused key leaves the store unchanged.
    checkKey(name, key);
    keys_[name] = std::move(key);
}

bool SimulatedSmcStore::removeKey(std::string_view name) {
    const auto found = keys_.find(name);
    if (found == keys_.end()) return false;
    keys_.erase(found);
    return true;
}

SimulatedSmcKey SimulatedSmcStore::floatKey(float watts) {
    // The bytes are copied in the machine's own order, which gives the promised little-endian
    // value only on such a machine. 1.0F becomes 00 00 80 3f.
    static_assert(std::endian::native == std::endian::little);
    SimulatedSmcKey key{"flt ", std::vector<std::uint8_t>(4), false, false};
    std::memcpy(key.bytes.data(), &watts, 4);
    return key;
}

std::optional<float> SimulatedSmcStore::floatValue(std::string_view name) const {
    const SimulatedSmcKey* found = key(name);
    // The size test keeps the copy below within the value, since a file may declare a "flt " key
    // of another length.
    if (found == nullptr || found->type != "flt " || found->bytes.size() != 4) return std::nullopt;
    float watts = 0;
    std::memcpy(&watts, found->bytes.data(), 4);
    return watts;
}

// Any non-zero byte engages a key, so type and byte order do not matter: "CHTE" holding 00 00 00
// 01 or 01 00 00 00 is engaged alike. A key the store lacks counts as released, which lets the
// callers ask for newer and older keys together.
bool SimulatedSmcStore::engaged(std::string_view name) const {
    const SimulatedSmcKey* found = key(name);
    if (found == nullptr) return false;
    for (std::uint8_t byte : found->bytes) {
        if (byte != 0) return true;
    }
    return false;
}

bool SimulatedSmcStore::chargingInhibited() const {
    return engaged("CHTE") || engaged("CH0B") || engaged("CH0C");
}

// "CH0J" is stored and can be written like the other older keys, but it affects neither this
// answer nor chargingInhibited.
bool SimulatedSmcStore::dischargeForced() const { return engaged("CHIE") || engaged("CH0I"); }

}  // namespace pelmox
