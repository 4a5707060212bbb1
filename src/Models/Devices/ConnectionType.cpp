/*
 * Maps connection and cable kinds to their texts and symbols, and texts back to kinds. Both
 * directions walk the same constant tables, so a text written by rawValue reads back as the same
 * kind. Matching is exact, including letter case and spaces.
 */
#include "Models/Devices/ConnectionType.h"

#include <array>
#include <utility>

namespace pelmox {
namespace {

struct ConnectionRow {
    ConnectionType type;
    std::string_view raw;
    std::string_view symbol;
};

// The unknown row must stay last because rowFor falls back to it. Rows are found by their type
// field, so the order of the others is free, but each raw text must be unique or the reverse
// look-up would stop at the first.
constexpr std::array<ConnectionRow, 7> connectionRows{{
    {ConnectionType::magsafe3, "MagSafe 3", "circle.circle.fill"},
    {ConnectionType::thunderbolt5, "Thunderbolt 5", "bolt.horizontal.fill"},
    {ConnectionType::thunderbolt4, "Thunderbolt 4", "bolt.horizontal.fill"},
    {ConnectionType::thunderbolt3, "Thunderbolt 3", "bolt.horizontal.fill"},
    {ConnectionType::usbCPD, "USB-C PD", "cable.connector"},
    {ConnectionType::usbC, "USB-C", "cable.connector"},
    {ConnectionType::unknown, "External", "power.circle"},
}};

constexpr std::array<std::pair<CableType, std::string_view>, 4> cableRows{{
    {CableType::active, "Active"},
    {CableType::passive, "Passive"},
    {CableType::optical, "Optical"},
    {CableType::magsafe, "MagSafe"},
}};

const ConnectionRow& rowFor(ConnectionType type) {
    for (const auto& row : connectionRows) {
        if (row.type == type) return row;
    }
    return connectionRows.back();
}

}  // namespace

std::string_view rawValue(ConnectionType type) { return rowFor(type).raw; }

std::string_view sfSymbol(ConnectionType type) { return rowFor(type).symbol; }

std::optional<ConnectionType> connectionTypeFromRawValue(std::string_view raw) {
    for (const auto& row : connectionRows) {
        if (row.raw == raw) return row.type;
    }
    return std::nullopt;
}

std::string_view rawValue(CableType type) {
    for (const auto& [value, raw] : cableRows) {
        if (value == type) return raw;
    }
    // Reached only for a value without a row; the caller gets an empty view.
    return {};
}

std::optional<CableType> cableTypeFromRawValue(std::string_view raw) {
    for (const auto& [value, text] : cableRows) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

}  // namespace pelmox
