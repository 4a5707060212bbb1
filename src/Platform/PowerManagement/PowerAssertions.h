#pragma once

#include <cstdint>

#include "Platform/Hardware/PropertyValue.h"
#include "Platform/Hardware/SmcConnection.h"

namespace pelmox {

using IOPMAssertionID = std::uint32_t;

// Power-management assertions: a process asks the system not to sleep while it holds one. The
// properties name the kind ("AssertType": "PreventUserIdleSystemSleep" or "PreventSystemSleep"),
// the level ("AssertLevel": 255 on, 0 off), a name ("AssertName") and optionally "Details",
// "TimeoutSeconds" (double) with "TimeoutAction" ("TimeoutActionRelease": the system releases
// the assertion by itself when the timeout runs out). Assertions die with their process.
//
// Thread-safe. Results are kernel return codes (IOReturnCode::success on success).
class PowerAssertions {
public:
    virtual ~PowerAssertions() = default;

    // Creates an assertion; on success `id` holds its non-zero identifier.
    virtual IOReturn create(const PropertyDictionary& properties, IOPMAssertionID& id) = 0;
    // Releases one assertion; an id that is not held answers an error.
    virtual IOReturn release(IOPMAssertionID id) = 0;
};

}  // namespace pelmox
