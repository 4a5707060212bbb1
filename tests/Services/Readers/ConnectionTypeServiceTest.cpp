/*
 * Checks how connection type, cable type and data speed are derived from registry entries, and how
 * long each answer is cached. Tests fill a counting registry with port entries, then ask a service
 * built on it; the lookup count tells a walk from a cached answer. Answers are kept for thirty
 * seconds, so a table test needs a new registry and a new service for each row. Moving the virtual
 * clock takes the place of waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "Platform/Concurrency/VirtualClock.h"
#include "Services/Readers/ConnectionTypeService.h"
#include "Services/Readers/CountingRegistry.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using Dict = PropertyDictionary;

using test::CountingRegistry;

// With `active` true and no transports this reads as plain USB-C with a passive cable; adding
// "CIO" turns it into Thunderbolt.
Dict usbC(bool active, PropertyArray transports = {}) {
    return {{"PortTypeDescription", "USB-C"},
            {"ConnectionActive", active},
            {"TransportsProvisioned", std::move(transports)}};
}

class ConnectionTypeServiceTest : public ::testing::Test {
  protected:
    // Built on first use, so a test can swap the registry beforehand. After a swap service_ must
    // be reset, or the old service keeps answering from the old registry and its cache.
    ConnectionTypeService& service() {
        if (!service_) service_ = std::make_unique<ConnectionTypeService>(registry, clock);
        return *service_;
    }
    void addPort(const char* className, Dict props) {
        registry->tree.add(className, std::move(props));
    }

    std::shared_ptr<CountingRegistry> registry = std::make_shared<CountingRegistry>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::unique_ptr<ConnectionTypeService> service_;
};

struct DetectCase {
    const char* name;
    std::vector<std::pair<const char*, Dict>> entries;
    std::optional<std::string> description;
    std::optional<ConnectionType> connection;
    // Unset when no connected port was recognised, although `connection` then falls back to USB-C.
    std::optional<CableType> cable;
};

TEST_F(ConnectionTypeServiceTest, DetectionRules) {
    const char* type10 = "AppleHPMInterfaceType10";
    const char* type11 = "AppleHPMInterfaceType11";
    const char* tb = "IOThunderboltPort";
    // Inactive, yet counted as plugged because of its PlugOrientation of 1; the same entry under
    // Type10 counts for nothing.
    const Dict magsafeByOrientation{
        {"PortTypeDescription", "MagSafe 3"}, {"ConnectionActive", false}, {"PlugOrientation", 1}};
    // The rows fix an order of precedence. A plugged MagSafe port beats an active USB-C port, even
    // with "pd" in the description; an active port with "CIO" beats "pd"; and "pd", in any case,
    // turns plain USB-C into USB-C PD. A link speed of 8 makes it Thunderbolt 5, while 4, 6 or no
    // usable link give Thunderbolt 3. A link of width 0 is ignored, whatever its speed. The port
    // description must match "USB-C" exactly, including case and blanks.
    const DetectCase cases[] = {
        {"plain USB-C",
         {{type10, usbC(true)}},
         std::nullopt,
         ConnectionType::usbC,
         CableType::passive},
        {"pd in any case",
         {{type10, usbC(true)}},
         "Apple 96W pD Adapter",
         ConnectionType::usbCPD,
         CableType::passive},
        {"no pd",
         {{type10, usbC(true)}},
         "generic charger",
         ConnectionType::usbC,
         CableType::passive},
        {"MagSafe by orientation",
         {{type11, magsafeByOrientation}, {type10, usbC(true)}},
         "pd",
         ConnectionType::magsafe3,
         CableType::magsafe},
        {"MagSafe only under Type11",
         {{type10, magsafeByOrientation}},
         std::nullopt,
         ConnectionType::usbC,
         std::nullopt},
        {"MagSafe not plugged",
         {{type11, {{"PortTypeDescription", "MagSafe 3"}, {"PlugOrientation", 0}}}},
         std::nullopt,
         ConnectionType::usbC,
         std::nullopt},
        {"Thunderbolt without link speed",
         {{type10, usbC(true, {"USB2", "CIO"})}},
         "pd",
         ConnectionType::thunderbolt3,
         CableType::passive},
        {"Thunderbolt 5 at speed 8",
         {{type10, usbC(true, {"CIO"})},
          {tb, {{"Current Link Width", 2}, {"Current Link Speed", 8}}}},
         std::nullopt,
         ConnectionType::thunderbolt5,
         CableType::passive},
        {"speed 4 reads Thunderbolt 3",
         {{type10, usbC(true, {"CIO"})},
          {tb, {{"Current Link Width", 1}, {"Current Link Speed", 4}}}},
         std::nullopt,
         ConnectionType::thunderbolt3,
         CableType::passive},
        {"speed 6 is not recognised: Thunderbolt 3",
         {{type10, usbC(true, {"CIO"})},
          {tb, {{"Current Link Width", 1}, {"Current Link Speed", 6}}}},
         "pd",
         ConnectionType::thunderbolt3,
         CableType::passive},
        {"link without width ignored",
         {{type10, usbC(true, {"CIO"})},
          {tb, {{"Current Link Width", 0}, {"Current Link Speed", 8}}}},
         std::nullopt,
         ConnectionType::thunderbolt3,
         CableType::passive},
        {"CIO on an inactive port",
         {{type10, usbC(false, {"CIO"})}},
         std::nullopt,
         ConnectionType::usbC,
         std::nullopt},
        {"description differs by case",
         {{type10,
           {{"PortTypeDescription", "usb-c"},
            {"ConnectionActive", true},
            {"TransportsProvisioned", PropertyArray{"CIO"}}}}},
         std::nullopt,
         ConnectionType::usbC,
         std::nullopt},
        {"description with trailing blank",
         {{type10, {{"PortTypeDescription", "USB-C "}, {"ConnectionActive", true}}}},
         std::nullopt,
         ConnectionType::usbC,
         std::nullopt},
        {"USB-C port under Type11 counts",
         {{type11, usbC(true, {"CIO"})}},
         std::nullopt,
         ConnectionType::thunderbolt3,
         CableType::passive},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        registry = std::make_shared<CountingRegistry>();
        service_.reset();
        for (const auto& [className, props] : row.entries) addPort(className, props);
        EXPECT_EQ(service().detect(row.description, true), row.connection);
        EXPECT_EQ(service().detectCableType(), row.cable);
    }
}

TEST_F(ConnectionTypeServiceTest, CableKinds) {
    // The cable flags must be real booleans: the number 1 leaves the cable passive. Optical wins
    // over active when both are set, and a connected port without a true flag counts as passive.
    const std::pair<Dict, CableType> cases[] = {
        {{{"ActiveCable", false}}, CableType::passive},
        {{{"ActiveCable", true}}, CableType::active},
        {{{"ActiveCable", 1}}, CableType::passive},
        {{{"OpticalCable", true}, {"ActiveCable", true}}, CableType::optical},
        {{{"OpticalCable", false}}, CableType::passive},
    };
    for (const auto& [extra, cable] : cases) {
        SCOPED_TRACE(rawValue(cable));
        registry = std::make_shared<CountingRegistry>();
        service_.reset();
        // An inactive port comes first, so the service must pass over it to find the connected
        // one.
        addPort("AppleHPMInterfaceType10", usbC(false));
        Dict port = usbC(true);
        for (const auto& [key, value] : extra) port[key] = value;
        addPort("AppleHPMInterfaceType10", port);
        EXPECT_EQ(service().detectCableType(), cable);
    }
}

TEST_F(ConnectionTypeServiceTest, DataSpeedFromThunderboltThenUSB) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Dict>> entries;
        std::optional<std::string> speed;
    };
    // Speed code and width together give the rate: code 8 at width 2 is 80 Gbps and at width 1 it
    // is 40; code 4 at width 2 is 40. In the row with three links the highest code is 8, and the
    // first link that has it counts, so its width 1 gives 40, not 80. USB entries matter only
    // without a usable Thunderbolt link; there code 4 beats 3, and 7 is passed over though it is
    // higher.
    const Case cases[] = {
        {"speed 4 at width 2",
         {{"IOThunderboltPort", {{"Current Link Width", 2}, {"Current Link Speed", 4}}}},
         "40 Gbps"},
        {"speed 8 at width 2",
         {{"IOThunderboltPort", {{"Current Link Width", 2}, {"Current Link Speed", 8}}}},
         "80 Gbps"},
        {"speed 2 at width 1",
         {{"IOThunderboltPort", {{"Current Link Width", 1}, {"Current Link Speed", 2}}}},
         "10 Gbps"},
        {"highest speed wins, its own width",
         {{"IOThunderboltPort", {{"Current Link Width", 2}, {"Current Link Speed", 2}}},
          {"IOThunderboltPort", {{"Current Link Width", 1}, {"Current Link Speed", 8}}},
          {"IOThunderboltPort", {{"Current Link Width", 2}, {"Current Link Speed", 8}}}},
         "40 Gbps"},
        {"USB when no Thunderbolt link",
         {{"IOThunderboltPort", {{"Current Link Width", 0}, {"Current Link Speed", 8}}},
          {"AppleUSBXHCI", {{"Device Speed", 7}}},
          {"IOUSBHostDevice", {{"Device Speed", 3}}},
          {"AppleUSBXHCIARM", {{"Device Speed", 4}}}},
         "10 Gbps (USB 3.1)"},
        {"USB 2", {{"IOUSBHostDevice", {{"Device Speed", 2}}}}, "480 Mbps (USB 2.0)"},
        {"USB 3.2", {{"IOUSBHostDevice", {{"Device Speed", 5}}}}, "20 Gbps (USB 3.2)"},
        {"nothing", {{"IOUSBHostDevice", {{"Device Speed", 1}}}}, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        registry = std::make_shared<CountingRegistry>();
        service_.reset();
        for (const auto& [className, props] : row.entries) addPort(className, props);
        EXPECT_EQ(service().detectDataSpeed(), row.speed);
    }
}

TEST_F(ConnectionTypeServiceTest, NotConnectedAnswersWithoutWalkingAndIsCached) {
    addPort("AppleHPMInterfaceType10", usbC(true));
    EXPECT_EQ(service().detect("pd charger", false), std::nullopt);
    // The flag decides before the registry is read, although an active port is there.
    EXPECT_EQ(registry->lookups.load(), 0);
    EXPECT_EQ(service().detect("pd charger", true), ConnectionType::usbCPD) << "another key misses";
}

TEST_F(ConnectionTypeServiceTest, CachesLastThirtySecondsPerKey) {
    addPort("AppleHPMInterfaceType10", usbC(true));
    EXPECT_EQ(service().detect(std::nullopt, true), ConnectionType::usbC);
    // The number of lookups in a walk is left open, so later checks compare with this count
    // instead of a fixed number.
    const int afterFirst = registry->lookups.load();
    EXPECT_GT(afterFirst, 0);

    // A MagSafe charger appears, but the answer stays cached for the same key.
    registry->tree.add("AppleHPMInterfaceType11",
                       {{"PortTypeDescription", "MagSafe 3"}, {"ConnectionActive", true}});
    clock->advance(29s);
    EXPECT_EQ(service().detect("", true), ConnectionType::usbC)
        << "an absent description keys as empty";
    EXPECT_EQ(registry->lookups.load(), afterFirst);
    // Age counts from when the answer was stored: the hit at 29 s did not renew it. The MagSafe
    // port now shows through ConnectionActive alone, with no PlugOrientation given.
    clock->advance(1s);
    EXPECT_EQ(service().detect(std::nullopt, true), ConnectionType::magsafe3)
        << "expired at exactly 30 s";

    // Only one entry is kept: a different key replaces it.
    const int beforeSwitch = registry->lookups.load();
    EXPECT_EQ(service().detect("pd", true), ConnectionType::magsafe3);
    // No time has passed since the call above, so it is the replaced entry, not its age, that
    // forces a new walk here.
    EXPECT_EQ(service().detect(std::nullopt, true), ConnectionType::magsafe3);
    EXPECT_GT(registry->lookups.load(), beforeSwitch + 1);
}

TEST_F(ConnectionTypeServiceTest, CableAndSpeedCachesKeyOnTheFlagAloneAndCacheAbsence) {
    // Asked on an empty registry, so that absence itself gets cached; the ports added next stay
    // unseen until that entry expires or is replaced.
    EXPECT_EQ(service().detectCableType(), std::nullopt);
    EXPECT_EQ(service().detectDataSpeed(), std::nullopt);
    const int walked = registry->lookups.load();
    addPort("AppleHPMInterfaceType10", usbC(true));
    addPort("IOThunderboltPort", {{"Current Link Width", 1}, {"Current Link Speed", 8}});
    clock->advance(10s);
    EXPECT_EQ(service().detectCableType(true), std::nullopt) << "an absent flag counts as true";
    EXPECT_EQ(service().detectDataSpeed(true), std::nullopt);
    EXPECT_EQ(registry->lookups.load(), walked);
    // Unlike detect(), the cable lookup still walks the registry when the flag is false.
    EXPECT_EQ(service().detectCableType(false), CableType::passive) << "another flag misses";
    // This makes 30 s since the absences were stored, so the speed entry has just expired. Code 8
    // at width 1 then reads as 40 Gbps.
    clock->advance(20s);
    EXPECT_EQ(service().detectCableType(), CableType::passive);
    EXPECT_EQ(service().detectDataSpeed(), "40 Gbps");
}

}  // namespace
}  // namespace pelmox
