#pragma once

#include <iosfwd>
#include <span>

namespace pelmox::probe {

// `pelmox-probe helper <verb> [--sim-dir DIR]`: drives the helper manager against the simulated
// service management of this user (the same registration and development daemon the application
// uses) and prints every change of the manager's published values. `args` starts at the verb.
int helperVerb(std::span<const char* const> args, std::ostream& out, std::ostream& err);

}  // namespace pelmox::probe
