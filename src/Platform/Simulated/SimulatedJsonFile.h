#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Logger.h"

namespace pelmox {

// A JSON document in a file of the simulated Mac's directory that a person may edit while the
// program runs. read() parses it again only when the file changed on disk; a file that is
// missing reads as no document, one that does not parse as no document too (logged once per
// change). write() replaces it atomically (0600). Each change, seen by a read or made by a
// write, counts one generation up, so any number of readers can tell what is new to them.
// Thread-safe.
class SimulatedJsonFile {
public:
    SimulatedJsonFile(std::filesystem::path file, std::string category);

    struct Read {
        std::optional<nlohmann::json> document;
        std::uint64_t generation = 0;
        bool changed = false;  // this read saw the change
    };
    Read read();

    // Returns an error description, or no value.
    std::optional<std::string> write(const nlohmann::json& document);

    const std::filesystem::path& path() const { return file_; }

private:
    struct FileIdentity {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    FileIdentity identity() const;

    const std::filesystem::path file_;
    Logger log_;
    std::mutex mutex_;
    std::optional<FileIdentity> seen_;
    std::optional<nlohmann::json> document_;
    std::uint64_t generation_ = 0;
};

}  // namespace pelmox
