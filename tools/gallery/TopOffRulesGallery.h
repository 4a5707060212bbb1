#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The smart top-off rule editor (empty, and at both caps), the two entry sheets (a blank title,
// an invalid latitude) and the card's two rule popovers.
std::vector<GalleryEntry> topOffRuleEntries();

}  // namespace pelmox::gallery
