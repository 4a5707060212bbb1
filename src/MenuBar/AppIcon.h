#pragma once

#include <string>

#include <QImage>

namespace pelmox::AppIcon {

// The application's icon: the product mark's bolt, orange on a dark rounded square. One outline
// draws the scalable icon, the PNGs of the installed icon theme and the windows' icon, so they
// agree (`pelmox-gallery --app-icons DIR` writes the theme's files).

// The icon's name in the icon theme and the desktop entry, the application's identifier.
inline constexpr const char* name = "com.pelmox.app";

// The icon, `size` pixels square (at least 1).
QImage render(int size);

// The scalable icon as SVG text, 256 units square.
std::string svg();

}  // namespace pelmox::AppIcon
