#pragma once

#include <string_view>

namespace pelmox {

class UserDefaults;

// The developer-mode switch as stored: one boolean user default. The settings record reads it
// here; the live switch that views observe is DevMode, which keeps it.
namespace DevModeSwitch {

inline constexpr std::string_view defaultsKey = "PelmoxDevMode";

// The stored switch, read afresh on every call; false when missing or not a boolean.
bool isEnabledIn(const UserDefaults& defaults);

}  // namespace DevModeSwitch

}  // namespace pelmox
