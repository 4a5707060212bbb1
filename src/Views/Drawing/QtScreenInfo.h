#pragma once

#include "Platform/Desktop/ScreenInfo.h"

namespace pelmox {

// The primary screen of the Qt application: its available geometry, read at each call.
class QtScreenInfo final : public ScreenInfo {
public:
    std::optional<double> visibleHeight() const override;
};

}  // namespace pelmox
