#pragma once

#include "Models/Settings/SettingsEnums.h"
#include "Platform/Concurrency/Published.h"

namespace pelmox {

// Font scaling for views that draw their own text. Holds the medium text scale for the life of
// the process: the chosen scale reaches each window through the type size it applies from
// `PelmoxSettings::textScale`, not through this store.
class TextScaleStore {
public:
    TextScaleStore();

    // Created on first use, never destroyed.
    static TextScaleStore& shared();

    Published<double> multiplier;
    Published<DynamicTypeSize> dynamicTypeSize;
};

}  // namespace pelmox
