/*
 * Looks up the stored text and the symbol name of a wireless category in one shared table.
 */
#include "Models/Devices/WirelessDevice.h"

#include <utility>

namespace pelmox {
namespace {

// Indexed by the enum value, so the rows must keep the declaration order of `Category`.
constexpr std::pair<std::string_view, std::string_view> rows[] = {
    {"mouse", "computermouse"},
    {"keyboard", "keyboard"},
    {"trackpad", "rectangle.and.hand.point.up.left"},
    {"gameController", "gamecontroller"},
    {"other", "dot.radiowaves.left.and.right"},
};

}  // namespace

std::string_view rawValue(WirelessDevice::Category category) { return rows[static_cast<int>(category)].first; }

std::string_view sfSymbol(WirelessDevice::Category category) { return rows[static_cast<int>(category)].second; }

}  // namespace pelmox
