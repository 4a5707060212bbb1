#pragma once

#include "Models/Power/BatteryDiagnostics.h"
#include "Models/Power/PowerSnapshot.h"
#include "Services/Readers/ConnectionTypeService.h"

namespace pelmox {

// Condenses the raw diagnostic figures of one snapshot into readable diagnostics with converted
// units. Reads nothing but the snapshot and, on external power, the charging port's data speed
// (from the connection-type service's cache). Runs on the caller's thread.
struct BatteryDiagnosticsBuilder {
    static BatteryDiagnostics build(const PowerSnapshot& snapshot, ConnectionTypeService& connectionTypes);
};

}  // namespace pelmox
