#pragma once

#include <iosfwd>

namespace pelmox::probe {

// The developer probe: `pelmox-probe <verb> [options]`. Writes results to `out`, usage and
// errors to `err`; returns the process exit status (0 success, 1 failure, 2 usage).
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace pelmox::probe
