#pragma once

#include <memory>
#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The shared building blocks of the popover and the other windows: scaled fonts, status badges,
// container borders, the seven-day notice and collapsible sections.
std::vector<GalleryEntry> buildingBlockEntries();

// A page `width` points wide (any width for 0) with its own environment (motion reduced), laying
// its children out top to bottom with `margin` all round and `spacing` between them.
std::unique_ptr<QWidget> page(int width, int margin = 12, int spacing = 8);

}  // namespace pelmox::gallery
