/*
 * Looks through the entries of a directory for a connector that is not a built-in panel and whose
 * status file reads "connected", stopping at the first.
 */
#include "Platform/PowerManagement/ExternalDisplayProbe.h"

#include <array>
#include <fstream>
#include <string>
#include <string_view>

namespace pelmox {
namespace {

// "card0-HDMI-A-1" → "HDMI-A-1"; empty for anything that is not a connector of a card.
std::string connectorType(const std::string& name) {
    if (name.rfind("card", 0) != 0) return {};
    const auto dash = name.find('-');
    if (dash == std::string::npos) return {};
    return name.substr(dash + 1);
}

bool isBuiltInPanel(std::string_view type) {
    static constexpr std::array<std::string_view, 3> panels{"eDP", "LVDS", "DSI"};
    for (auto panel : panels) {
        // Matches the prefix, since the type still carries its number, as in "eDP-1".
        if (type.rfind(panel, 0) == 0) return true;
    }
    return false;
}

}  // namespace

bool DrmExternalDisplayProbe::hasExternalDisplay() const {
    std::error_code error;
    // With the error code, a root that cannot be opened yields an empty range, hence false.
    for (const auto& entry : std::filesystem::directory_iterator(root_, error)) {
        const std::string type = connectorType(entry.path().filename().string());
        if (type.empty() || isBuiltInPanel(type)) continue;
        std::ifstream statusFile(entry.path() / "status");
        std::string status;
        std::getline(statusFile, status);
        // Compared whole, because "disconnected" contains the word too; an unreadable file leaves
        // the string empty.
        if (status == "connected") return true;
    }
    return false;
}

}  // namespace pelmox
