/*
 * Translates speeds and device types to their texts through two constant tables, and raw numbers
 * back to enum values. Speeds are found by searching, since their numbers start at -1 and do not
 * follow the row order, while types index their table directly.
 */
#include "Models/Devices/USBDevice.h"

#include <utility>

namespace pelmox {
namespace {

using Speed = USBDevice::USBSpeed;
using Type = USBDevice::DeviceType;

struct SpeedRow {
    Speed speed;
    std::string_view name;
    std::string_view label;
};

constexpr SpeedRow speedRows[] = {
    {Speed::full, "full", "USB 1.1"},
    {Speed::low, "low", "USB 1.0"},
    {Speed::high, "high", "USB 2.0"},
    {Speed::superSpeed, "superSpeed", "USB 3.0"},
    {Speed::superSpeedPlus, "superSpeedPlus", "USB 3.1"},
    {Speed::superSpeedPlusGen2x2, "superSpeedPlusGen2x2", "USB 3.2"},
    {Speed::unknown, "unknown", "USB"},
};

const SpeedRow& rowFor(Speed speed) {
    for (const auto& row : speedRows) {
        if (row.speed == speed) return row;
    }
    // Row 6 is `unknown`, so that row must stay at this position; it also answers for a value that
    // matches no row.
    return speedRows[6];
}

struct TypeRow {
    std::string_view raw;
    std::string_view symbol;
};

const TypeRow& rowFor(Type type) {
    static constexpr TypeRow rows[] = {
        {"hub", "cable.connector.horizontal"},
        {"storage", "externaldrive"},
        {"audio", "speaker.wave.2"},
        {"hid", "keyboard"},
        {"camera", "camera"},
        {"printer", "printer"},
        {"network", "network"},
        {"smartCard", "creditcard"},
        {"wireless", "wifi"},
        {"vendor", "cable.connector"},
        {"unknown", "cable.connector"},
    };
    // The enum value is the row index, so the rows must follow the declaration order of
    // `DeviceType`: `smartCard` is 7 and picks the eighth row. A new type needs its row at the
    // same position.
    return rows[static_cast<int>(type)];
}

}  // namespace

int rawValue(Speed speed) { return static_cast<int>(speed); }

// The comparison is done in 64 bits, so a large number is not cut down to a valid speed:
// 4294967298 gives no value, although its low 32 bits are 2.
std::optional<Speed> usbSpeedFromRawValue(std::int64_t raw) {
    for (const auto& row : speedRows) {
        if (static_cast<int>(row.speed) == raw) return row.speed;
    }
    return std::nullopt;
}

std::string_view caseName(Speed speed) { return rowFor(speed).name; }
std::string_view shortLabel(Speed speed) { return rowFor(speed).label; }

std::string_view rawValue(Type type) { return rowFor(type).raw; }
std::string_view sfSymbol(Type type) { return rowFor(type).symbol; }

Type deviceTypeFromClassCode(std::int64_t classCode) {
    switch (classCode) {
        case 9: return Type::hub;
        case 8: return Type::storage;
        case 1: return Type::audio;
        case 3: return Type::hid;
        case 6:
        case 14: return Type::camera;
        case 7: return Type::printer;
        case 2:
        case 10: return Type::network;
        case 11: return Type::smartCard;
        case 224: return Type::wireless;
        case 255: return Type::vendor;
        default: return Type::unknown;
    }
}

}  // namespace pelmox
