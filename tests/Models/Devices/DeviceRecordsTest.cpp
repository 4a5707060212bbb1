/*
 * Checks the mappings of the USB, Bluetooth and wireless device records: enum values to raw
 * values, labels and symbol names, and USB raw speeds and class codes back to enum values. The
 * tests mostly walk literal rows of expected results, and the two USB tests name a failing row
 * through SCOPED_TRACE.
 */
#include <gtest/gtest.h>

#include "Models/Devices/BluetoothDevice.h"
#include "Models/Devices/USBDevice.h"
#include "Models/Devices/WirelessDevice.h"

namespace pelmox {
namespace {

TEST(DeviceRecordsTest, USBSpeedsInDeclarationOrder) {
    using S = USBDevice::USBSpeed;
    // Rows follow allUSBSpeeds, not the raw numbers: full (1) stands before low (0), and unknown
    // (-1) comes last.
    const struct {
        S speed;
        int raw;
        const char* label;
    } rows[] = {
        {S::full, 1, "USB 1.1"},          {S::low, 0, "USB 1.0"},          {S::high, 2, "USB 2.0"},
        {S::superSpeed, 3, "USB 3.0"},    {S::superSpeedPlus, 4, "USB 3.1"}, {S::superSpeedPlusGen2x2, 5, "USB 3.2"},
        {S::unknown, -1, "USB"},
    };
    // Both lists are read with the same index below, so a length mismatch has to stop the test
    // here.
    ASSERT_EQ(std::size(rows), allUSBSpeeds.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].label);
        EXPECT_EQ(allUSBSpeeds[i], rows[i].speed);
        EXPECT_EQ(rawValue(rows[i].speed), rows[i].raw);
        EXPECT_EQ(usbSpeedFromRawValue(rows[i].raw), rows[i].speed);
        EXPECT_EQ(shortLabel(rows[i].speed), rows[i].label);
    }
    // An unlisted number gives no value, which differs from -1, the raw value of the unknown
    // speed.
    EXPECT_EQ(usbSpeedFromRawValue(7), std::nullopt);
}

TEST(DeviceRecordsTest, USBDeviceTypesFromClassCodes) {
    using T = USBDevice::DeviceType;
    const struct {
        T type;
        const char* raw;
        const char* symbol;
        // Several codes may share a type, as 6 and 14 do for camera. The unknown row also tries
        // neighbours of listed codes, such as 223 and 254, and numbers outside one byte, -1 and
        // 256.
        std::vector<int> codes;
    } rows[] = {
        {T::hub, "hub", "cable.connector.horizontal", {9}},
        {T::storage, "storage", "externaldrive", {8}},
        {T::audio, "audio", "speaker.wave.2", {1}},
        {T::hid, "hid", "keyboard", {3}},
        {T::camera, "camera", "camera", {6, 14}},
        {T::printer, "printer", "printer", {7}},
        {T::network, "network", "network", {2, 10}},
        {T::smartCard, "smartCard", "creditcard", {11}},
        {T::wireless, "wireless", "wifi", {224}},
        {T::vendor, "vendor", "cable.connector", {255}},
        {T::unknown, "unknown", "cable.connector", {0, 4, 5, 12, 13, 15, 17, 223, 239, 254, -1, 256}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(rawValue(row.type), row.raw);
        EXPECT_EQ(sfSymbol(row.type), row.symbol);
        for (int code : row.codes) EXPECT_EQ(deviceTypeFromClassCode(code), row.type) << "class " << code;
    }
}

TEST(DeviceRecordsTest, WirelessCategoriesAndAccessoryTypes) {
    using C = WirelessDevice::Category;
    const std::pair<C, const char*> symbols[] = {
        {C::mouse, "computermouse"},
        {C::keyboard, "keyboard"},
        {C::trackpad, "rectangle.and.hand.point.up.left"},
        {C::gameController, "gamecontroller"},
        {C::other, "dot.radiowaves.left.and.right"},
    };
    for (const auto& [category, symbol] : symbols) EXPECT_EQ(sfSymbol(category), symbol);
    EXPECT_EQ(rawValue(C::gameController), "gameController");
    EXPECT_EQ(rawValue(BluetoothDevice::DeviceType::airpodsPro), "airpodsPro");
    EXPECT_EQ(rawValue(BluetoothDevice::DeviceType::magicTrackpad), "magicTrackpad");
    // Outer spaces, tabs and newlines go and letters are lowered, but the space inside the name
    // stays.
    EXPECT_EQ(normalizedAccessoryName(" \tAirPods Pro\n"), "airpods pro");
}

}  // namespace
}  // namespace pelmox
