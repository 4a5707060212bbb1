#pragma once

#include <QIcon>
#include <QImage>

#include "ViewModels/MenuBar/TrayIconPresenter.h"

namespace pelmox {

// The square tray icon of TrayIconPresenter in Qt: white digits and the phase's mark and bar,
// each with a dark outline, on a transparent square. Main thread (fonts).

// The icon on a side of `side` points at `devicePixelRatio` pixels per point.
QImage renderTrayIcon(const TrayIconContent& content, double side, double devicePixelRatio);

// The icon at the sizes trays ask for (22 and 24 points, at 1 and 2 pixels per point).
QIcon makeTrayIcon(const TrayIconContent& content);

}  // namespace pelmox
