/*
 * Plays a damped spring as a Qt animation: it first measures how long the spring takes to settle,
 * then runs a linear clock from 0 to 1 over that time and evaluates the spring at each tick. The
 * tick handler holds its own copy of the spring, so it doesn't depend on this call's locals.
 */
#include "Views/Drawing/SpringAnimation.h"

#include <cmath>

#include <QVariantAnimation>
#include <QWidget>

#include "ViewModels/Drawing/SpringMotion.h"
#include "Views/Drawing/HostEnvironment.h"

namespace pelmox {
namespace {

// Seconds until `motion` (started at 0) settles, to the millisecond; at most five seconds.
double settleTime(const SpringMotion& motion) {
    constexpr double step = 0.001;
    // The five-second cap ends the loop even for a spring that never settles.
    double seconds = 0;
    while (!motion.isSettled(seconds) && seconds < 5) seconds += step;
    return seconds;
}

}  // namespace

QVariantAnimation* animateWithSpring(QWidget& owner, double response, double damping,
                                     std::function<void(double)> step,
                                     std::function<void()> finished) {
    if (reduceMotionOf(owner)) {
        step(1);
        if (finished) finished();
        return nullptr;
    }
    SpringMotion motion(response, damping);
    motion.settle(0);
    motion.retarget(1, 0);
    const double seconds = settleTime(motion);
    auto* animation = new QVariantAnimation(&owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(static_cast<int>(std::ceil(seconds * 1000)));
    QObject::connect(animation, &QVariantAnimation::valueChanged,
                     [motion, seconds, step](const QVariant& fraction) {
                         const double f = fraction.toDouble();
                         // The spring may still be slightly off target when time runs out, so the
                         // last tick passes exactly 1. With seconds = 0.4, f = 0.5 reads the
                         // spring at 0.2 s.
                         step(f >= 1 ? 1 : motion.value(f * seconds));
                     });
    // Calling an empty std::function throws, so it is not connected.
    if (finished) QObject::connect(animation, &QVariantAnimation::finished, finished);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

}  // namespace pelmox
