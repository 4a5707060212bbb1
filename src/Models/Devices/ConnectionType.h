#pragma once

#include <optional>
#include <string_view>

namespace pelmox {

// The kind of charger connection. The raw value is also the text the adapter sections show.
// Detection never yields thunderbolt4 or unknown; simulated readings may carry any case.
enum class ConnectionType { magsafe3, thunderbolt5, thunderbolt4, thunderbolt3, usbCPD, usbC, unknown };

std::string_view rawValue(ConnectionType type);
std::string_view sfSymbol(ConnectionType type);
// Accepts exactly the seven raw values.
std::optional<ConnectionType> connectionTypeFromRawValue(std::string_view raw);

// The kind of charging cable.
enum class CableType { active, passive, optical, magsafe };

std::string_view rawValue(CableType type);
std::optional<CableType> cableTypeFromRawValue(std::string_view raw);

}  // namespace pelmox
