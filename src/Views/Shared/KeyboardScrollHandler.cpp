#include "Views/Shared/KeyboardScrollHandler.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace pelmox {
namespace {

bool takesTyping(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

}  // namespace

KeyboardScrollHandler::KeyboardScrollHandler(QWidget& container, std::function<bool()> isActive)
    : container_(&container), isActive_(std::move(isActive)) {}

KeyboardScrollHandler::~KeyboardScrollHandler() { detach(); }

void KeyboardScrollHandler::attach() {
    if (attached_ || QCoreApplication::instance() == nullptr) return;
    QCoreApplication::instance()->installEventFilter(this);
    attached_ = true;
}

void KeyboardScrollHandler::detach() {
    if (!attached_) return;
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    attached_ = false;
}

bool KeyboardScrollHandler::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::KeyPress || container_.isNull() || !isActive_()) return false;
    if (takesTyping(QApplication::focusWidget())) return false;
    auto* area = container_->findChild<QAbstractScrollArea*>();
    if (area == nullptr) return false;
    return scroll(*area, static_cast<const QKeyEvent&>(*event));
}

bool KeyboardScrollHandler::scroll(QAbstractScrollArea& area, const QKeyEvent& key) const {
    QScrollBar* bar = area.verticalScrollBar();
    if (key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) return false;
    const bool back = key.modifiers() & Qt::ShiftModifier;
    switch (key.key()) {
        case Qt::Key_Up: bar->setValue(bar->value() - bar->singleStep()); return true;
        case Qt::Key_Down: bar->setValue(bar->value() + bar->singleStep()); return true;
        case Qt::Key_PageUp: bar->setValue(bar->value() - bar->pageStep()); return true;
        case Qt::Key_PageDown: bar->setValue(bar->value() + bar->pageStep()); return true;
        case Qt::Key_Space:
            bar->setValue(bar->value() + (back ? -bar->pageStep() : bar->pageStep()));
            return true;
        case Qt::Key_Home: bar->setValue(bar->minimum()); return true;
        case Qt::Key_End: bar->setValue(bar->maximum()); return true;
        default: return false;
    }
}

}  // namespace pelmox
