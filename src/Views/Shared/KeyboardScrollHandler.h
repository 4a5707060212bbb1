#pragma once

#include <functional>
#include <variant>

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QKeyEvent;
class QWidget;

namespace pelmox {

// Lets the keyboard scroll a window's content wherever the focus lies: while attached, Up and
// Down move the first scroll area inside `container` (depth-first, the container itself
// included) by 40 points, Page Up and Page Down by its height less 40 (at least 100), Home and
// End to its ends; modifiers change nothing. Those keys are then taken, even when nothing moved.
// Keys typed into an editable text or number field, keys outside the scope and every other key
// pass on. Main thread only.
class KeyboardScrollHandler final : public QObject {
  public:
    static constexpr int lineStep = 40;
    static constexpr int pageInset = 40;
    static constexpr int minimumPage = 100;

    // Keys of this window only (none once it has gone).
    struct WindowScope {
        QPointer<QWidget> window;
    };
    // Keys of any window, while `isActive` says so.
    struct ActiveScope {
        std::function<bool()> isActive;
    };
    using Scope = std::variant<WindowScope, ActiveScope>;

    KeyboardScrollHandler(QWidget& container, Scope scope);
    ~KeyboardScrollHandler() override;

    // Installs the application-wide key filter once; nothing when it is installed.
    void attach();
    void detach();
    bool isAttached() const { return attached_; }

    // The first scroll area at or below `root`, depth-first in child order.
    static QAbstractScrollArea* firstScrollArea(QWidget& root);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool inScope(QObject* watched) const;
    static bool scroll(QAbstractScrollArea& area, const QKeyEvent& key);

    QPointer<QWidget> container_;
    Scope scope_;
    bool attached_ = false;
};

}  // namespace pelmox
