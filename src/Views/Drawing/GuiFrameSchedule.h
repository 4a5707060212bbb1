#pragma once

#include <memory>

#include "Platform/Concurrency/Clock.h"
#include "ViewModels/Drawing/AnimationTimeline.h"

class QObject;

namespace pelmox {

// Where an AnimationTimeline of a widget gets its frames: on the GUI thread, through `context`
// (a frame for a context that is gone is dropped). On the system clock a precise timer of the
// GUI thread waits for each deadline itself, so a frame wakes the GUI thread alone and nothing
// is posted to it; any other clock (a test's virtual clock) fires the deadline, and its work
// runs on the GUI thread. One frame waits at a time, as a timeline asks for them.
AnimationTimeline::Schedule guiFrameSchedule(QObject& context, const std::shared_ptr<Clock>& clock);

}  // namespace pelmox
