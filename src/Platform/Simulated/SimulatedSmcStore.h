#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pelmox {

// Which charge-control keys the simulated controller offers: the newer set ("CHTE", "CHIE"),
// the older set ("CH0B", "CH0C", "CH0I", "CH0J"), both, or none. Stored as "newer", "older",
// "both", "none".
enum class SmcKeySet { newer, older, both, none };

std::string_view smcKeySetName(SmcKeySet keySet);
std::optional<SmcKeySet> smcKeySetFromName(std::string_view name);

// One key of the simulated controller. Its size is the length of `bytes` (1 to 32).
struct SimulatedSmcKey {
    std::string type = "ui8 ";  // four-character type code
    std::vector<std::uint8_t> bytes;
    bool writable = true;
    bool ignoresWrites = false;  // fault: writes answer success and change nothing

    // Attribute byte reported with the key information: 0x80 readable, 0x40 writable.
    std::uint8_t attributes() const { return writable ? 0xC0 : 0x80; }
    bool operator==(const SimulatedSmcKey&) const = default;
};

// The key store of the simulated controller: key name -> type, size and value bytes, kept in
// "smc.json" in the simulated Mac's directory. The file is replaced atomically, so a reader
// sees a whole store without locking; changes are read-modify-write under an exclusive lock on
// "smc.lock". The helper's writes land here, the power-rail and charge-gate readers and the
// simulated battery read it.
//
// File: {"formatVersion": 1, "keys": {"CHTE": {"type": "ui32", "bytes": "00000000",
// "writable": true, "ignoresWrites": false}, ...}} with the value bytes as lowercase hex.
class SimulatedSmcStore {
public:
    static constexpr const char* fileName = "smc.json";
    static constexpr const char* lockFileName = "smc.lock";
    static constexpr std::int64_t currentFormatVersion = 1;
    // The machine file's member that picks the key set of a newly created store.
    static constexpr const char* machineFileName = "machine.json";
    static constexpr const char* machineKeySetMember = "smcKeySet";

    using KeyMap = std::map<std::string, SimulatedSmcKey, std::less<>>;

    // The charge-control keys of `keySet`, all released (zero), plus the six read-only power
    // rails "PSTR", "PPBR", "PDTR", "PU1R", "PU2R", "PDBR" ("flt ", 4 bytes, watts).
    static SimulatedSmcStore defaults(SmcKeySet keySet);

    // Throws std::invalid_argument naming the field that is wrong.
    static SimulatedSmcStore fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    // The store in `directory`; no value when the file is missing, a symbolic link or cannot be
    // parsed (the latter is logged). Never locks, never creates.
    static std::optional<SimulatedSmcStore> load(const std::filesystem::path& directory);

    // Under the lock: reads the store in `directory` (created from defaults(keySetIfMissing)
    // when there is none; a missing directory is created 0700, an existing one keeps its mode),
    // lets `change` edit it and writes it back when `change` returns true or the store was new.
    // Returns an error description (directory, lock, unreadable store or failed write), or no
    // value.
    static std::optional<std::string> update(const std::filesystem::path& directory,
                                             SmcKeySet keySetIfMissing,
                                             const std::function<bool(SimulatedSmcStore&)>& change);

    // The key set the machine file in `directory` names under "smcKeySet"; newer when the
    // file or the member is missing or unknown.
    static SmcKeySet keySetForDirectory(const std::filesystem::path& directory);

    const KeyMap& keys() const { return keys_; }
    const SimulatedSmcKey* key(std::string_view name) const;
    // `name` must be four bytes, the key's bytes 1 to 32; throws std::invalid_argument.
    void setKey(const std::string& name, SimulatedSmcKey key);
    bool removeKey(std::string_view name);

    // A read-only "flt " key holding `watts` (little-endian single precision).
    static SimulatedSmcKey floatKey(float watts);
    // The value of a 4-byte "flt " key.
    std::optional<float> floatValue(std::string_view name) const;

    // Charge control as the battery obeys it: charging is paused while "CHTE", "CH0B" or "CH0C"
    // holds a non-zero value; the adapter is cut off while "CHIE" or "CH0I" does.
    bool chargingInhibited() const;
    bool dischargeForced() const;

    bool operator==(const SimulatedSmcStore&) const = default;

private:
    bool engaged(std::string_view name) const;

    KeyMap keys_;
};

}  // namespace pelmox
