#pragma once

#include <functional>
#include <optional>

#include <QRect>
#include <QString>

class QIcon;
class QMenu;

namespace pelmox {

// The application's item in the desktop's menu bar or system tray, as the status item controller
// drives it: an icon, the texts assistive technology reads, clicks, and a context menu. The Qt
// implementation is QtStatusItemHost (QSystemTrayIcon); tests use a fake. Main thread only.
class StatusItemHost {
  public:
    enum class Click { left, right };

    virtual ~StatusItemHost() = default;

    // Called with every click on the item; replaces the previous handler.
    virtual void setClickHandler(std::function<void(Click)> handler) = 0;
    // The picture in the tray; the icon carries the sizes trays ask for.
    virtual void setIcon(const QIcon& icon) = 0;
    // What assistive technology and the hover text say: the item's name, its value and a hint.
    virtual void setAccessibilityTexts(const QString& label, const QString& value,
                                       const QString& help) = 0;
    // Tells assistive technology that the value just set is new.
    virtual void announceValueChanged() = 0;
    // Opens `menu` at the item and returns at once; the menu's aboutToHide tells when it closed.
    virtual void popUpContextMenu(QMenu& menu) = 0;
    // The item's rectangle on screen, when the desktop tells it.
    virtual std::optional<QRect> geometry() const = 0;
    // Takes the item out of the menu bar for good.
    virtual void remove() = 0;

    // The desktop has a tray to show the item in. A tray that appears later shows the item
    // within seconds, without waiting for a new icon.
    virtual bool isAvailable() const = 0;
    // Called on the main thread whenever the tray appears or goes; replaces the previous handler.
    virtual void setAvailabilityHandler(std::function<void(bool available)> handler) = 0;
};

}  // namespace pelmox
