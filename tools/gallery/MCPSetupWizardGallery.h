#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The MCP set-up wizard's window at its first step, at the enable step with the server running,
// at the connect step after Cursor was configured, and at the done step.
std::vector<GalleryEntry> mcpSetupWizardEntries();

}  // namespace pelmox::gallery
