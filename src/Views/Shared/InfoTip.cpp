/*
 * Turns pointer events and accessible actions on a widget into calls on a tip model. TipAttachment
 * filters the widget's events and hands them to virtual hooks, which the two tip classes connect
 * to their models; the models get the anchor and the ways to run deferred work as functions. The
 * accessible side finds an attachment among the widget's direct children, so it must be a child of
 * its trigger before an interface is asked for.
 */
#include "Views/Shared/InfoTip.h"

#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include "Views/Shared/PointingHandCursor.h"
#include "Views/Shared/TooltipOverlay.h"

namespace pelmox {
namespace {

constexpr const char* showTipAction = "Show tip";

// A trigger as assistive technologies see it: a button whose hint explains it and whose actions
// toggle its tip. Its name stays what the widget says (a label's text).
class TipTriggerAccessible final : public QAccessibleWidget {
  public:
    explicit TipTriggerAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        const TipAttachment* tip = TipAttachment::of(*widget());
        switch (kind) {
            case QAccessible::Name:
                if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
                if (const auto* label = qobject_cast<const QLabel*>(widget())) return label->text();
                return QAccessibleWidget::text(kind);
            case QAccessible::Description:
            case QAccessible::Help:
                return tip ? tip->accessibilityHint() : QString();
            default:
                return QAccessibleWidget::text(kind);
        }
    }

    QStringList actionNames() const override {
        const TipAttachment* tip = TipAttachment::of(*widget());
        if (!tip) return {};
        return {pressAction(), tip->actionName()};
    }

    void doAction(const QString& action) override {
        TipAttachment* tip = TipAttachment::of(*widget());
        if (tip && (action == pressAction() || action == tip->actionName())) tip->toggleTip();
    }
};

// Qt asks its installed factories in turn for an object's interface; null passes the object on, so
// widgets with no attachment keep their usual one.
QAccessibleInterface* tipTriggerAccessible(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    return TipAttachment::of(*widget) ? new TipTriggerAccessible(widget) : nullptr;
}

// Two guards: the QPointer stops scheduling once the context has gone, and the timer's context
// argument cancels a pending action when the context dies first.
InfoTipTrigger::Scheduler singleShotOn(QObject& context) {
    return [context = QPointer<QObject>(&context)](std::chrono::milliseconds delay,
                                                   std::function<void()> action) {
        if (context) QTimer::singleShot(delay, context.data(), std::move(action));
    };
}

AppInfoTipTrigger::Environment appEnvironment(AppInfoTipTrigger::Describe describe,
                                              AppInfoTip::Options& options) {
    AppInfoTipTrigger::Environment environment{std::move(describe), std::move(options.background),
                                               std::move(options.main)};
    if (!environment.background) {
        environment.background = [](std::function<void()> work) {
            QThreadPool::globalInstance()->start(std::move(work));
        };
    }
    if (!environment.main) {
        environment.main = [](std::function<void()> work) {
            // Dropped when the application has gone; the tip checks its own liveness.
            if (auto* application = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
            }
        };
    }
    return environment;
}

}  // namespace

TipAttachment::TipAttachment(QWidget& trigger, QString hint, QString actionName)
    : QObject(&trigger), trigger_(trigger), hint_(std::move(hint)),
      actionName_(std::move(actionName)) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(tipTriggerAccessible);
        return true;
    }();
    (void)factoryInstalled;
    trigger.installEventFilter(this);
    pointingHandCursor(trigger);
    // An interface made for the widget before it became a trigger (assistive technologies ask
    // as widgets are made) gives way to the trigger's own.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(&trigger);
    // The query may already have built the trigger's own type here, as this object is by now the
    // widget's child; the cast keeps that one. A different type is dropped from Qt's cache, and
    // the next query goes through the factory.
    if (existing && dynamic_cast<TipTriggerAccessible*>(existing) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
}

TipAttachment* TipAttachment::of(const QWidget& trigger) {
    return trigger.findChild<TipAttachment*>(QString(), Qt::FindDirectChildrenOnly);
}

// Hover and hide events are watched and passed on, while left-button events that make up a click
// are consumed so the widget does not act on them too. A second quick press arrives as a double
// click and counts as a press, so two fast clicks toggle twice.
bool TipAttachment::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &trigger_) return false;
    switch (event->type()) {
        case QEvent::Enter:
            hoverChanged(true);
            return false;
        case QEvent::Leave:
            hoverChanged(false);
            return false;
        case QEvent::Hide:
            disappeared();
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            pressed_ = true;
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // exchange() clears the press even if the release lands outside, so a drag off the
            // widget toggles nothing and leaves no stale press. Another button's release is passed
            // on before the exchange and keeps the press.
            if (mouse->button() != Qt::LeftButton || !std::exchange(pressed_, false)) return false;
            // A click ends on the widget it began on.
            if (trigger_.rect().contains(mouse->position().toPoint())) toggleTip();
            return true;
        }
        default:
            return false;
    }
}

// A trigger 80 wide whose corner maps to (100, 40) gives (140, 40) for the top centre and (100,
// 40) otherwise. Without an overlay the window's coordinates serve.
CanvasPoint TipAttachment::anchorOf(const QWidget& trigger, bool topCentre) {
    const TooltipOverlay* overlay = TooltipOverlay::of(trigger);
    const QWidget* root = overlay ? &overlay->root() : trigger.window();
    const QPointF topLeft = trigger.mapTo(root, QPointF(0, 0));
    const double x = topCentre ? topLeft.x() + trigger.width() / 2.0 : topLeft.x();
    return {x, topLeft.y()};
}

// The anchor is a function, so the position is worked out when the model asks and follows a
// trigger that has moved. Capturing the trigger by reference holds because the attachment is its
// child.
InfoTip::InfoTip(QWidget& trigger, const QString& text, Options options)
    : TipAttachment(trigger, text, QString::fromLatin1(showTipAction)),
      model_(text.toStdString(), [&trigger] { return anchorOf(trigger, true); },
             options.schedule ? std::move(options.schedule) : singleShotOn(*this),
             options.state ? *options.state : TooltipState::shared()) {}

// Reports the end while model_ still exists; deletion need not be preceded by a Hide event.
InfoTip::~InfoTip() { model_.disappeared(); }

AppInfoTip::AppInfoTip(QWidget& trigger, std::string processName,
                       AppInfoTipTrigger::Describe describe, Options options)
    : TipAttachment(trigger, QString::fromLatin1(hint), QString::fromLatin1(action)),
      model_(std::move(processName), [&trigger] { return anchorOf(trigger, false); },
             appEnvironment(std::move(describe), options),
             options.state ? *options.state : TooltipState::shared()) {}

// The widget owns the result, so callers keep at most a plain pointer.
InfoTip* infoTip(QWidget& widget, const QString& text, InfoTip::Options options) {
    if (text.isEmpty()) return nullptr;
    return new InfoTip(widget, text, std::move(options));
}

AppInfoTip* appInfoTip(QWidget& widget, std::string processName,
                       AppInfoTipTrigger::Describe describe, AppInfoTip::Options options) {
    if (!AppInfoTipTrigger::describes(processName)) return nullptr;
    return new AppInfoTip(widget, std::move(processName), std::move(describe),
                          std::move(options));
}

}  // namespace pelmox
