#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Models/History/BatteryEpoch.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

class PelmoxDatabasePrivate;

// Battery epochs: one row per physical battery, opened when the serial changes or on request.
// Every call blocks until the queue ran it.
class BatteryEpochStore {
public:
    explicit BatteryEpochStore(PelmoxDatabasePrivate& database) : d_(database) {}

    // The epoch latest by first-seen time, then row id; none when there is none or on failure.
    std::optional<BatteryEpoch> currentBatteryEpoch();
    // Opens an "auto" epoch, and returns it, only when the current epoch has a serial other than
    // `serial`. With no epoch stored, stores an "initial" one and returns none. Writes nothing
    // when the current epoch cannot be read.
    std::optional<BatteryEpoch> reconcileBatteryEpoch(const std::string& serial, std::int64_t cycleCount,
                                                      std::int64_t designCapacity, std::int64_t nominalCapacity,
                                                      WallTime at);
    // Opens a "manual" epoch whatever the current one is; none when the insert failed.
    std::optional<BatteryEpoch> forceNewBatteryEpoch(const std::optional<std::string>& serial,
                                                     std::int64_t cycleCount,
                                                     std::optional<std::int64_t> designCapacity,
                                                     std::optional<std::int64_t> nominalCapacity, WallTime at);

private:
    PelmoxDatabasePrivate& d_;
};

}  // namespace pelmox
