#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QKeyEvent;
class QWidget;

namespace pelmox {

// Lets the keyboard scroll a window's content without giving the scroll area the focus: while
// attached and while its condition holds, the arrow keys, Page Up/Down, the space bar, Home and
// End scroll the first scroll area inside `container`. Keys typed into a text field are left to
// the field. Main thread only.
class KeyboardScrollHandler final : public QObject {
  public:
    KeyboardScrollHandler(QWidget& container, std::function<bool()> isActive);
    ~KeyboardScrollHandler() override;

    // Installs the application-wide key filter once; nothing when it is installed.
    void attach();
    void detach();
    bool isAttached() const { return attached_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool scroll(QAbstractScrollArea& area, const QKeyEvent& key) const;

    QPointer<QWidget> container_;
    std::function<bool()> isActive_;
    bool attached_ = false;
};

}  // namespace pelmox
