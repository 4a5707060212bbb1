#pragma once

#include <cstdint>
#include <memory>

#include "Platform/Hardware/SMCParamStruct.h"

namespace pelmox {

// A kernel return code, as the user-client calls answer them.
using IOReturn = std::int32_t;

namespace IOReturnCode {
inline constexpr IOReturn success = 0;
inline constexpr IOReturn error = static_cast<IOReturn>(0xE00002BCu);
inline constexpr IOReturn badArgument = static_cast<IOReturn>(0xE00002C2u);
inline constexpr IOReturn noDevice = static_cast<IOReturn>(0xE00002C0u);
inline constexpr IOReturn notOpen = static_cast<IOReturn>(0xE00002CDu);
}  // namespace IOReturnCode

// Access to the user client of the "AppleSMC" service: find the service and open a client on
// it, make struct calls on an open client, close it. Handles are non-zero; 0 means "none".
//
// A handle can go stale (the service restarted): calls on it then answer noDevice or notOpen,
// and only closing it and opening a new one helps. Implementations are thread-safe; each
// handle is meant to be used from one queue at a time.
class SmcConnection {
public:
    using Handle = std::uint32_t;
    static constexpr Handle noHandle = 0;
    static constexpr std::uint32_t structSelector = 2;

    struct Opened {
        bool serviceFound = false;           // an "AppleSMC" service exists
        IOReturn status = IOReturnCode::noDevice;  // result of opening the client on it
        Handle handle = noHandle;            // non-zero exactly when status is success
    };

    virtual ~SmcConnection() = default;

    virtual Opened open() = 0;
    // Closing 0 or an unknown handle does nothing.
    virtual void close(Handle handle) = 0;

    // One struct call: `input` goes to the controller, which fills `output` (80 bytes, the
    // caller passes a zeroed record). A non-success return means the kernel refused the call
    // and `output` carries nothing; otherwise the controller's own verdict is output.result.
    virtual IOReturn callStruct(Handle handle, std::uint32_t selector, const SMCParamStruct& input,
                                SMCParamStruct& output) = 0;
};

}  // namespace pelmox
