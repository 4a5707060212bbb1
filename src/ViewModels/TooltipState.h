#pragma once

#include <optional>
#include <string>

#include "Platform/Published.h"

namespace pelmox {

// Which info tip is open, if any: at most one at a time in the whole application. Setting
// `activeID` to none closes any open tip. Main thread only.
class TooltipState {
  public:
    static TooltipState& shared();

    Published<std::optional<std::string>> activeID;
};

}  // namespace pelmox
