#pragma once

#include <QWidget>

namespace pelmox {

// The pointing-hand cursor while the pointer is over `widget`, which is clickable. Qt keeps one
// cursor per widget, so entering and leaving never unbalances anything.
inline void pointingHandCursor(QWidget& widget) { widget.setCursor(Qt::PointingHandCursor); }

}  // namespace pelmox
