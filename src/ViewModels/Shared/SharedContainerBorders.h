#pragma once

namespace pelmox {

class ContainerBorderStore;

// The border switch over SettingsManager::shared(), for borders given no store of their own;
// created on first use, never destroyed.
ContainerBorderStore& sharedContainerBorders();

}  // namespace pelmox
