#pragma once

#include <optional>

#include "Platform/PowerManagement/ExternalDisplayProbe.h"
#include "Platform/PowerManagement/LidState.h"

namespace pelmox::test {

// The lid and the external displays as a test sets them.
class SwitchableLid final : public LidState {
public:
    std::optional<bool> clamshellClosed() const override { return closed; }
    std::optional<bool> closed = false;
};

class SwitchableDisplays final : public ExternalDisplayProbe {
public:
    bool hasExternalDisplay() const override { return connected; }
    bool connected = false;
};

}  // namespace pelmox::test
