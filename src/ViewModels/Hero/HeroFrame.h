#pragma once

#include "Models/Devices/MacModel.h"
#include "ViewModels/Hero/HeroCanvasText.h"
#include "ViewModels/Hero/HeroSceneRecord.h"
#include "ViewModels/Hero/PulseJobStore.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// What the hero's drawing routines read besides their own arguments, for one frame: the canvas
// and its text operations, the pulse recorder of this pass, the Mac drawn, the reduce-motion
// setting and the display state. Moving pieces are recorded, never drawn, and only while
// motion is not reduced.
struct HeroFrame {
    HeroCanvasText& text;
    PulseJobStore& pulses;
    const DisplayState& display;
    MacModel model = MacModel::unknown;
    bool reduceMotion = false;
    HeroSceneRecord* record = nullptr;  // where the flowchart notes what it put where; none: not kept

    Canvas& canvas() const { return text.canvas(); }
    bool dark() const { return text.dark(); }
};

}  // namespace pelmox
