/*
 * Drives one number, shown_, the share of the child that is visible, and turns it into this
 * widget's fixed width in setShown. slideIn and slideOut only choose the target and the callback;
 * moveTo then runs an animation that feeds setShown, or jumps to the end. Width flows from the
 * child to this widget through the event filter, and height flows the other way in resizeEvent.
 */
#include "Views/Shared/TrailingSlide.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QEvent>
#include <QVariantAnimation>

#include "Views/Drawing/HostEnvironment.h"

namespace pelmox {

TrailingSlide::TrailingSlide(QWidget* child, double seconds, QWidget* parent)
    : QWidget(parent), child_(child), seconds_(seconds) {
    child_->setParent(this);
    child_->move(0, 0);
    child_->installEventFilter(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setShown(0);
}

QVariantAnimation* TrailingSlide::animation() const { return animation_.data(); }

void TrailingSlide::slideIn() {
    // A slide out that is turned back must not report its end, so its callback is dropped
    // uncalled.
    gone_ = nullptr;
    moveTo(1);
}

void TrailingSlide::slideOut(std::function<void()> gone) {
    gone_ = std::move(gone);
    moveTo(0);
}

void TrailingSlide::moveTo(double target) {
    if (animation_) {
        // Cut off before stopping, so the old move can no longer set a width or arrive at its own
        // target.
        QObject::disconnect(animation_, nullptr, this, nullptr);
        animation_->stop();
    }
    const double distance = std::abs(target - shown_);
    const auto arrive = [this, target] {
        animation_ = nullptr;
        setShown(target);
        // gone_ is emptied before the call, so a callback that starts another slide cannot have
        // its new gone_ wiped afterwards.
        if (target == 0 && gone_) std::exchange(gone_, nullptr)();
    };
    // Here slideOut calls its callback before it returns.
    if (distance == 0 || reduceMotionOf(*this)) {
        arrive();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(shown_);
    animation->setEndValue(target);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    // A move turned back midway takes its share of the time.
    animation->setDuration(std::max(1, static_cast<int>(std::lround(seconds_ * 1000 * distance))));
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setShown(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, arrive);
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TrailingSlide::setShown(double shown) {
    shown_ = shown;
    setFixedWidth(static_cast<int>(std::lround(child_->width() * shown_)));
}

bool TrailingSlide::eventFilter(QObject* watched, QEvent* event) {
    // The child's width follows the text scale; the slide keeps its share of it.
    if (watched == child_ && event->type() == QEvent::Resize) setShown(shown_);
    return QWidget::eventFilter(watched, event);
}

void TrailingSlide::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The child's resize comes back through the event filter, but its width is unchanged, so the
    // same fixed width is set and the exchange ends.
    child_->setGeometry(0, 0, child_->width(), height());
}

}  // namespace pelmox
