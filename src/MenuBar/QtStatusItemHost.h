#pragma once

#include <memory>

#include <QPointer>
#include <QTimer>

#include "MenuBar/StatusItemHost.h"
#include "Platform/Logging/Logger.h"

class QDBusServiceWatcher;
class QSystemTrayIcon;
class QWidget;

namespace pelmox {

// The status item as a QSystemTrayIcon: a left click (trigger) or double click is a left click,
// a right click (context) a right click. The texts go to the tray's hover text and to the
// accessible name and description of the accessible view (the icon view), which also carries
// the value-changed announcement. Without a system tray (no desktop, or the offscreen platform)
// the item stays invisible and everything else works the same; the host asks again whenever a
// tray appears or goes (no polling) and shows the item (and tells its handler) as soon as one
// appears, or tells when the tray goes.
class QtStatusItemHost final : public StatusItemHost {
  public:
    QtStatusItemHost();
    ~QtStatusItemHost() override;

    // The widget that stands for the item to assistive technology.
    void setAccessibleView(QWidget* view) { accessibleView_ = view; }

    void setClickHandler(std::function<void(Click)> handler) override;
    void setIcon(const QIcon& icon) override;
    void setAccessibilityTexts(const QString& label, const QString& value,
                               const QString& help) override;
    void announceValueChanged() override;
    void popUpContextMenu(QMenu& menu) override;
    std::optional<QRect> geometry() const override;
    void remove() override;
    bool isAvailable() const override { return available_; }
    void setAvailabilityHandler(std::function<void(bool)> handler) override;

  private:
    void watchForTray();
    void lookForTray();
    void showWhenPossible();

    std::unique_ptr<QSystemTrayIcon> tray_;
    QPointer<QWidget> accessibleView_;
    std::function<void(Click)> onClick_;
    std::function<void(bool)> onAvailability_;
    bool available_ = false;
    std::unique_ptr<QDBusServiceWatcher> trayWatcher_;
    QTimer trayChanged_;  // single shot: one question for a burst of tray events
    Logger log_{"com.pelmox.app", "StatusItem"};
};

}  // namespace pelmox
