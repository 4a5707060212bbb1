#pragma once

#include <functional>

class QVariantAnimation;
class QWidget;

namespace pelmox {

// Drives `step` with the position of a damped spring (SpringMotion: `response` seconds,
// `damping` below 1) going from 0 to 1, until it settles, then calls `finished`. With reduce
// motion on in `owner`'s window (HostEnvironment.h) there is no animation: `step(1)` and
// `finished()` run at once and the result is null. The animation is a child of `owner`, deletes
// itself when done, and dies with `owner` without calling `finished`.
QVariantAnimation* animateWithSpring(QWidget& owner, double response, double damping,
                                     std::function<void(double)> step,
                                     std::function<void()> finished = {});

}  // namespace pelmox
