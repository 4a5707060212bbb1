#pragma once

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Models/Power/ComponentPower.h"
#include "Platform/Hardware/SmcConnection.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// Reads the six power rails the SMC reports in watts ("PSTR", "PPBR", "PDTR", "PU1R", "PU2R",
// "PDBR") through the AppleSMC user client, read-only. The connection and the set of rails
// that answer as 4-byte "flt " keys are settled at creation; a rail missing then stays missing.
//
// No lock: one power monitor uses it from its serial poll queue. Never throws; a failed or
// implausible reading leaves that rail absent for the tick. Closes its connection when destroyed.
class SMCPowerRailReader {
  public:
    static constexpr std::array<const char*, 6> allKeys{"PSTR", "PPBR", "PDTR",
                                                        "PU1R", "PU2R", "PDBR"};
    static constexpr std::uint32_t floatType = 0x666C7420;  // "flt "
    static constexpr double maximumWatts = 400.0;

    explicit SMCPowerRailReader(std::shared_ptr<SmcConnection> smc);
    ~SMCPowerRailReader();
    SMCPowerRailReader(const SMCPowerRailReader&) = delete;
    SMCPowerRailReader& operator=(const SMCPowerRailReader&) = delete;

    // Connection open and at least one rail available.
    bool isAvailable() const;
    const std::set<std::string>& availableKeys() const { return availableKeys_; }

    // One reading of every available rail; none when unavailable or when every rail is absent.
    std::optional<SystemPowerRails> sample();

    // `watts` rounded half away from zero to two decimals; none when not finite or beyond
    // ±400 W. With `clampNegative` a negative result becomes 0.
    static std::optional<double> plausibleWatts(float watts, bool clampNegative);

  private:
    void openConnection();
    bool keyIsReadableFloat(const char* key);
    std::optional<double> readWatts(const char* key, bool clampNegative);
    bool call(const SMCParamStruct& input, SMCParamStruct& output);

    Logger log_{"com.pelmox.app", "SMCPowerRail"};
    std::shared_ptr<SmcConnection> smc_;
    SmcConnection::Handle connection_ = SmcConnection::noHandle;
    std::set<std::string> availableKeys_;
};

}  // namespace pelmox
