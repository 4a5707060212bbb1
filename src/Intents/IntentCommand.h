#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "Platform/Files/Paths.h"

namespace pelmox {

// `Pelmox intent <command>`: runs one app intent on the simulated Mac of `paths` and prints its
// answer as one line on `out` (nothing for an empty result). Returns 0; 2 with the list of
// commands on `err` when the command is missing or unknown; 1 when the simulated Mac cannot be
// opened. `arguments` are the words after "intent".
int runIntentCommand(const std::vector<std::string_view>& arguments, const Paths& paths, std::ostream& out,
                     std::ostream& err);

}  // namespace pelmox
