#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"

namespace pelmox {

// The power rails the simulated Mac measures: "PSTR" is what the system draws, "PDTR" what
// comes in from the adapter, "PPBR" the battery's power (positive while charging). The other
// rails ("PU1R", "PU2R", "PDBR") keep the values stored in the SMC key store.
struct SimulatedPowerRails {
    static std::optional<float> measured(const SimulatedMac::Now& now, std::string_view key);

    // Makes `connection` answer rail reads from `mac` as it is at each read. The connection
    // holds the Mac weakly; once the Mac is gone the stored values answer again.
    static void attach(SimulatedSmcConnection& connection,
                       const std::shared_ptr<SimulatedMac>& mac);
};

}  // namespace pelmox
