/*
 * Filters key presses for the whole application and turns navigation keys into scrolling of one
 * area. A press must pass the scope test and find no editable field in focus; then the container
 * is searched afresh for its first scroll area, so areas added or replaced later are found without
 * registering them. attach() and detach() switch the filter, and the destructor detaches.
 */
#include "Views/Shared/KeyboardScrollHandler.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QWindow>

namespace pelmox {
namespace {

// Text being edited keeps its own arrow, Home and End keys.
bool isEditingText(const QWidget* widget) {
    // Read-only fields answer false, so the keys stay available for scrolling while one has the
    // focus.
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
    return false;
}

// The window a key event goes to: the watched window, or the watched widget's.
const QObject* windowOf(QObject* watched) {
    if (watched->isWidgetType()) return static_cast<QWidget*>(watched)->window();
    if (auto* window = qobject_cast<QWindow*>(watched)) return window;
    return nullptr;
}

}  // namespace

KeyboardScrollHandler::KeyboardScrollHandler(QWidget& container, Scope scope)
    : container_(&container), scope_(std::move(scope)) {}

KeyboardScrollHandler::~KeyboardScrollHandler() { detach(); }

void KeyboardScrollHandler::attach() {
    // Without an application nothing is installed and attached_ stays false, so a later call can
    // still succeed.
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

QAbstractScrollArea* KeyboardScrollHandler::firstScrollArea(QWidget& root) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&root)) return area;
    for (QObject* child : root.children()) {
        if (!child->isWidgetType()) continue;
        if (auto* area = firstScrollArea(*static_cast<QWidget*>(child))) return area;
    }
    return nullptr;
}

bool KeyboardScrollHandler::inScope(QObject* watched) const {
    if (const auto* window = std::get_if<WindowScope>(&scope_)) {
        if (!window->window) return false;
        // `target` may be null, and so is windowHandle() before the window has a native one; the
        // null check below keeps those two from matching.
        const QObject* target = windowOf(watched);
        // A key sent to the native window of the scope's window counts as the window's.
        return target == window->window.data() ||
               (target != nullptr && target == window->window->windowHandle());
    }
    const auto& active = std::get<ActiveScope>(scope_);
    // An empty function counts as inactive; calling it would throw.
    return active.isActive && active.isActive();
}

bool KeyboardScrollHandler::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || container_.isNull()) return false;
    if (!inScope(watched)) return false;
    // The focus widget is asked, not `watched`, since a press can reach the native window before
    // it reaches the field.
    if (isEditingText(QApplication::focusWidget())) return false;
    QAbstractScrollArea* area = firstScrollArea(*container_);
    if (area == nullptr) return false;
    return scroll(*area, static_cast<const QKeyEvent&>(*event));
}

bool KeyboardScrollHandler::scroll(QAbstractScrollArea& area, const QKeyEvent& key) {
    QScrollBar& bar = *area.verticalScrollBar();
    // A viewport 500 high pages by 460; one 120 high gives 80, raised to 100. With the maximum at
    // 400, Key_Down from 380 stops at 400.
    const int page = std::max(area.viewport()->height() - pageInset, minimumPage);
    const auto moveBy = [&bar](int delta) {
        bar.setValue(std::clamp(bar.value() + delta, bar.minimum(), bar.maximum()));
    };
    switch (key.key()) {
        case Qt::Key_Up: moveBy(-lineStep); return true;
        case Qt::Key_Down: moveBy(lineStep); return true;
        case Qt::Key_PageUp: moveBy(-page); return true;
        case Qt::Key_PageDown: moveBy(page); return true;
        case Qt::Key_Home: bar.setValue(bar.minimum()); return true;
        case Qt::Key_End: bar.setValue(bar.maximum()); return true;
        default: return false;
    }
}

}  // namespace pelmox
