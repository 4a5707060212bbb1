/*
 * Reports the primary screen's available height in device-independent pixels, or nothing when
 * there is no screen.
 */
#include "Views/Drawing/QtScreenInfo.h"

#include <QGuiApplication>
#include <QScreen>

namespace pelmox {

std::optional<double> QtScreenInfo::visibleHeight() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return std::nullopt;
    return screen->availableGeometry().height();
}

}  // namespace pelmox
