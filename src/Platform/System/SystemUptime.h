#pragma once

namespace pelmox {

// Seconds since the machine booted, counting time asleep (CLOCK_BOOTTIME): what the system's
// process information calls its uptime. 0 when the clock cannot be read.
double systemUptimeSeconds();

}  // namespace pelmox
