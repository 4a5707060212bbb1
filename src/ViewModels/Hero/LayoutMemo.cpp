/*
 * Returns the stored key while the model's name and both device lists equal the last snapshots;
 * otherwise it rebuilds the key, renews the snapshots and counts the computation. The result
 * refers to the stored key, so a later rebuild changes it.
 */
#include "ViewModels/Hero/LayoutMemo.h"

#include "ViewModels/Hero/HeroTopologyKey.h"

namespace pelmox {

const std::string& LayoutMemo::memoizedTopologyKey(MacModel model, const std::vector<USBDevice>& usbDevices,
                                           const std::vector<WirelessDevice>& wirelessDevices) {
    const std::string_view name = displayName(model);
    if (keyValid_ && keyModel_ == name && usbSnapshot_ == usbDevices && wirelessSnapshot_ == wirelessDevices) {
        return key_;
    }
    key_ = heroTopologyKey(model, usbDevices, wirelessDevices);
    usbSnapshot_ = usbDevices;
    wirelessSnapshot_ = wirelessDevices;
    keyModel_ = name;
    keyValid_ = true;
    ++keyComputations_;
    return key_;
}

}  // namespace pelmox
