#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "Models/Devices/PortLayout.h"

namespace pelmox {

// The family of Mac, with what it looks like from the outside. Detected once per process by
// MacModelService; everything here is a pure function of the case.
enum class MacModel { macBookPro, macBookAir, macBookNeo, macStudio, macPro, macMini, iMac, unknown };

inline constexpr std::array<MacModel, 8> allMacModels{
    MacModel::macBookPro, MacModel::macBookAir, MacModel::macBookNeo, MacModel::macStudio,
    MacModel::macPro,     MacModel::macMini,    MacModel::iMac,       MacModel::unknown,
};

std::string_view caseName(MacModel model);
// The family name the interface shows ("MacBook Pro", "Mac" for unknown).
std::string_view displayName(MacModel model);
// The typical maximum system load of the family, W; none for unknown.
std::optional<double> maxLoadW(MacModel model);
// True for the three MacBook families.
bool isLaptop(MacModel model);
// The family's ports; a shared constant table.
const PortLayout& portLayout(MacModel model);

// The family of a hardware model identifier such as "MacBookPro18,3" or "Mac14,2" (any letter
// case): first by family name, then by the (major, minor) table of generic identifiers. No
// value when neither knows it.
std::optional<MacModel> parseHWModel(std::string_view identifier);

// The (major, minor) numbers of a lowercased identifier made of "mac", a number, a comma and a
// number ("mac14,2"); no value for any other shape.
std::optional<std::pair<std::int64_t, std::int64_t>> parseGenericIdentifier(std::string_view lowercasedIdentifier);

// The family named in a system profiler hardware report ("MacBook Air" in any letter case); no
// value when it names none.
std::optional<MacModel> macModelFromProfilerReport(std::string_view report);

}  // namespace pelmox
