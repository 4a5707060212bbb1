/*
 * Checks how BatteryRegistryReader combines a battery entry's own properties, the BatteryData of a
 * pack and the BatteryData of the banks into one dictionary. The first tests hand ready-made
 * dictionaries to merged(). The fixture tests build a RegistryTree and go through properties(),
 * which has to find the pack and the banks below the entry by itself. The last test puts a set of
 * trees through both properties() and read() and compares the answers key by key, so a change to
 * the merge rules has to reach the in-place view as well.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "Helper/BatteryRegistryReader.h"
#include "Platform/Hardware/RegistryTree.h"

namespace pelmox {
namespace {

using Dict = PropertyDictionary;

// Returns a copy, and an empty dictionary when the key yields none. Absent and empty therefore
// look the same here; a test that must tell them apart asks dictionaryProperty() directly.
Dict batteryData(const Dict& root) {
    const auto* data = dictionaryProperty(root, "BatteryData");
    return data ? *data : Dict{};
}

// Each top-level key is resolved on its own. Temperature is in the root, so 3100 beats the pack's
// 2900; DesignCapacity is only in the root's BatteryData, so 8000 beats the pack's 7000;
// NominalChargeCapacity is found in the pack alone, giving 6800.
TEST(BatteryRegistryReaderMergeTest, RootValuesWinThenRootBatteryDataThenPack) {
    const Dict root{
        {"Temperature", 3100},
        {"BatteryData", Dict{{"DesignCapacity", 8000}, {"Qmax", PropertyArray{1, 2}}}},
    };
    const Dict pack{
        {"Temperature", 2900},
        {"DesignCapacity", 7000},
        {"NominalChargeCapacity", 6800},
        {"Qmax", PropertyArray{9}},
        {"FullChargeCapacity", 6700},
        {"RemainingCapacity", 3000},
    };
    const auto merged = BatteryRegistryReader::merged(root, pack, {});
    EXPECT_EQ(integerProperty(merged, "Temperature"), 3100);
    EXPECT_EQ(integerProperty(merged, "DesignCapacity"), 8000);
    EXPECT_EQ(integerProperty(merged, "NominalChargeCapacity"), 6800);
    // Neither source has the AppleRaw keys, so the maximum falls back to FullChargeCapacity and
    // the current value to RemainingCapacity.
    EXPECT_EQ(integerProperty(merged, "AppleRawMaxCapacity"), 6700);
    EXPECT_EQ(integerProperty(merged, "AppleRawCurrentCapacity"), 3000);
    const auto data = batteryData(merged);
    // The root's list replaces the pack's list whole; the two are not joined into 1, 2, 9.
    EXPECT_EQ(*findProperty(data, "Qmax"), PropertyValue(PropertyArray{1, 2}));
    // BatteryData is filled up from the pack only. The root's top-level 3100 is not copied down,
    // so the same key may hold different values at the two levels.
    EXPECT_EQ(integerProperty(data, "Temperature"), 2900);
}

TEST(BatteryRegistryReaderMergeTest, RawCapacitiesPreferTheirOwnKeysOverFullAndRemaining) {
    const Dict pack{{"AppleRawMaxCapacity", 5000}, {"FullChargeCapacity", 4000},
                    {"RemainingCapacity", 2000}};
    // A raw key found at a lower level still beats the fallback names: 5000 comes from the pack
    // although it also offers 4000, and the root's 2500 beats the pack's RemainingCapacity of
    // 2000.
    const auto merged = BatteryRegistryReader::merged({{"AppleRawCurrentCapacity", 2500}}, pack, {});
    EXPECT_EQ(integerProperty(merged, "AppleRawMaxCapacity"), 5000);
    EXPECT_EQ(integerProperty(merged, "AppleRawCurrentCapacity"), 2500);
}

TEST(BatteryRegistryReaderMergeTest, EntryWithEverythingIsUnchangedApartFromBatteryData) {
    const Dict root{{"AppleRawCurrentCapacity", 1}, {"AppleRawMaxCapacity", 2},
                    {"NominalChargeCapacity", 3}, {"DesignCapacity", 4}, {"Temperature", 5},
                    {"Voltage", 12000}, {"BatteryData", Dict{{"DailyMaxSoc", 90}}}};
    const Dict pack{{"DesignCapacity", 99}, {"DailyMinSoc", 20}};
    auto merged = BatteryRegistryReader::merged(root, pack, {});
    // The pack's DesignCapacity of 99 lands in BatteryData because that dictionary lacked the key,
    // while the top-level value stays 4.
    EXPECT_EQ(batteryData(merged), (Dict{{"DailyMaxSoc", 90}, {"DailyMinSoc", 20}, {"DesignCapacity", 99}}));
    // BatteryData is the one key allowed to differ, so it is taken out of both sides before the
    // whole dictionaries are compared.
    merged.erase("BatteryData");
    auto expected = root;
    expected.erase("BatteryData");
    EXPECT_EQ(merged, expected);
}

TEST(BatteryRegistryReaderMergeTest, BanksSupplyCellListsAndResidencyOnlyWhereMissing) {
    const PropertyBytes residency(112, 0);
    // Lists are gathered in bank order and a bank without a usable integer is skipped, leaving no
    // gap. CellVoltage becomes 3801, 3799 from the first and third bank, so a position in the list
    // is not a bank number.
    const std::vector<Dict> banks{
        {{"CellVoltage", 3801}, {"WeightedRa", 90}, {"Qmax", 1.5}},
        {{"WeightedRa", "text"}, {"LifetimeData", Dict{{"TimeAtHighSoc", residency}}}},
        {{"CellVoltage", 3799}, {"WeightedRa", 95}, {"LifetimeData", Dict{{"TimeAtHighSoc", 7}}}},
    };
    const Dict pack{{"LifetimeData", Dict{{"TotalOperatingTime", 100}}}};
    const auto data = batteryData(BatteryRegistryReader::merged({}, pack, banks));
    EXPECT_EQ(*findProperty(data, "CellVoltage"), PropertyValue(PropertyArray{3801, 3799}));
    EXPECT_EQ(*findProperty(data, "WeightedRa"), PropertyValue(PropertyArray{90, 95}));
    // The only Qmax offered is 1.5, so there is nothing to collect, and the key stays absent
    // instead of holding an empty array.
    EXPECT_EQ(findProperty(data, "Qmax"), nullptr) << "a double is not an integer";
    const auto* lifetime = dictionaryProperty(data, "LifetimeData");
    ASSERT_NE(lifetime, nullptr);
    EXPECT_EQ(integerProperty(*lifetime, "TotalOperatingTime"), 100);
    // The bytes come from the second bank, the first one that has the key. They are added next to
    // the pack's TotalOperatingTime, so an existing LifetimeData is extended and not replaced.
    EXPECT_EQ(*findProperty(*lifetime, "TimeAtHighSoc"), PropertyValue(residency));

    // A list the pack already has is kept as it is; the banks' 3801 and 3799 are not appended to
    // 4000.
    const Dict packWithCells{{"CellVoltage", PropertyArray{4000}}};
    const auto kept = batteryData(BatteryRegistryReader::merged({}, packWithCells, banks));
    EXPECT_EQ(*findProperty(kept, "CellVoltage"), PropertyValue(PropertyArray{4000}));
}

TEST(BatteryRegistryReaderMergeTest, BatteryDataIsAlwaysSet) {
    const auto merged = BatteryRegistryReader::merged({{"Voltage", 1}}, {}, {});
    // The pointer has to be checked first, since batteryData() would also return an empty
    // dictionary if the key were absent.
    ASSERT_NE(dictionaryProperty(merged, "BatteryData"), nullptr);
    EXPECT_TRUE(batteryData(merged).empty());
}

// The members are public because the builder lambdas of the view test reach them through a
// reference to this base fixture, which protected access would not allow.
class BatteryRegistryReaderTreeTest : public ::testing::Test {
public:
    RegistryEntryID addBattery(Dict props) {
        return tree.add({"AppleSmartBattery", {"IOPMPowerSource"}, std::move(props)});
    }
    // The values go under BatteryData, not at the top level of the pack entry. Passing false for
    // readable makes an entry that is in the tree but whose properties cannot be obtained.
    RegistryEntryID addPack(RegistryEntryID parent, Dict data, bool readable = true) {
        return tree.add({"AppleSmartBatteryPack", {}, Dict{{"BatteryData", std::move(data)}}, readable}, parent);
    }
    RegistryEntryID addBank(RegistryEntryID parent, Dict data) {
        return tree.add("AppleSmartBatteryBank", Dict{{"BatteryData", std::move(data)}}, parent);
    }
    RegistryTree tree;
};

TEST_F(BatteryRegistryReaderTreeTest, WalksDescendantsRecursivelyForPackAndBanks) {
    const auto battery = addBattery({{"Voltage", 12000}});
    // A pack with empty data does not end the search: the next pack supplies 8000, and the third
    // one, with 1, comes too late. The bank below the empty pack still counts.
    const auto emptyPack = addPack(battery, {});
    addBank(emptyPack, {{"CellVoltage", 3900}});
    const auto pack = addPack(battery, {{"NominalChargeCapacity", 8000}, {"FullChargeCapacity", 7900}});
    addPack(battery, {{"NominalChargeCapacity", 1}});
    addBank(pack, {{"CellVoltage", 3910}});
    // A bank whose BatteryData is not a dictionary adds nothing and does not stop the walk.
    tree.add("AppleSmartBatteryBank", Dict{{"BatteryData", 5}}, pack);
    // This bank hangs below an intermediate entry of another class, so looking only at direct
    // children of the pack would lose 3920.
    addBank(tree.add("IOService", Dict{}, pack), {{"CellVoltage", 3920}});

    const auto merged = BatteryRegistryReader::properties(tree, battery);
    ASSERT_TRUE(merged);
    EXPECT_EQ(integerProperty(*merged, "NominalChargeCapacity"), 8000);
    EXPECT_EQ(integerProperty(*merged, "AppleRawMaxCapacity"), 7900);
    // The order is that of a depth-first walk: 3900 below the first pack, then 3910 and 3920 below
    // the second.
    EXPECT_EQ(*findProperty(batteryData(*merged), "CellVoltage"),
              PropertyValue(PropertyArray{3900, 3910, 3920}));
}

TEST_F(BatteryRegistryReaderTreeTest, UnreadableChildIsPassedOverAndUnreadableEntryGivesNothing) {
    const auto battery = addBattery({{"Voltage", 12000}});
    // The unreadable pack comes first on purpose; if it were taken as the pack, DesignCapacity
    // would not be 8579.
    addPack(battery, {{"DesignCapacity", 1}}, /*readable=*/false);
    addPack(battery, {{"DesignCapacity", 8579}});
    const auto merged = BatteryRegistryReader::properties(tree, battery);
    ASSERT_TRUE(merged);
    EXPECT_EQ(integerProperty(*merged, "DesignCapacity"), 8579);

    // For the battery entry itself there is no fallback. An unreadable entry and an ID that is not
    // in the tree both give nullopt, which differs from a dictionary with few values.
    const auto unreadable = tree.add({"AppleSmartBattery", {}, Dict{{"Voltage", 1}}, false});
    EXPECT_EQ(BatteryRegistryReader::properties(tree, unreadable), std::nullopt);
    EXPECT_EQ(BatteryRegistryReader::properties(tree, 999), std::nullopt);
}

TEST_F(BatteryRegistryReaderTreeTest, EntryWithoutDescendantsKeepsItsOwnBatteryData) {
    const auto battery = addBattery({{"Voltage", 12000}, {"BatteryData", Dict{{"DailyMinSoc", 12}}}});
    const auto merged = BatteryRegistryReader::properties(tree, battery);
    ASSERT_TRUE(merged);
    EXPECT_EQ(batteryData(*merged), (Dict{{"DailyMinSoc", 12}}));
}

// Copies the value behind the pointer, so that comparisons look at contents and at absence. The
// view and the merged dictionary hold equal values at different addresses.
std::optional<PropertyValue> valueAt(const PropertyValue* value) {
    return value != nullptr ? std::optional<PropertyValue>(*value) : std::nullopt;
}

// Works out the expected answer for the view's integerList() from merged data. One item that is
// not an integer voids the whole list, so 1, "x" gives nullopt and not a list with just 1. This is
// stricter than gathering from banks, where such a value is merely skipped.
std::optional<std::vector<std::int64_t>> integerList(const Dict& data, std::string_view key) {
    const auto* array = arrayProperty(data, key);
    if (array == nullptr) return std::nullopt;
    std::vector<std::int64_t> values;
    for (const auto& item : *array) {
        if (!item.integer()) return std::nullopt;
        values.push_back(*item.integer());
    }
    return values;
}

// Every answer of the in-place view against the merged dictionary that properties() builds.
void expectTheViewAnswersAsTheMerge(const Registry& registry, RegistryEntryID battery) {
    const auto merged = BatteryRegistryReader::properties(registry, battery);
    const bool read = BatteryRegistryReader::read(registry, battery, [&](const BatteryRegistryReader::View& view) {
        // Inside the lambda a failed ASSERT leaves only the callback, so the comparison of the
        // return value at the end still runs.
        ASSERT_TRUE(merged);
        // The keys include ones that no tree sets, such as Serial and Missing, so that absence is
        // compared too.
        for (const char* key : {"Voltage", "Temperature", "DesignCapacity", "NominalChargeCapacity", "AppleRawMaxCapacity",
                                "AppleRawCurrentCapacity", "FullChargeCapacity", "Serial", "Missing"}) {
            EXPECT_EQ(valueAt(view.find(key)), valueAt(findProperty(*merged, key))) << "entry key " << key;
        }
        const Dict data = batteryData(*merged);
        for (const char* key : {"DailyMinSoc", "DailyMaxSoc", "DesignCapacity", "Temperature", "FullChargeCapacity",
                                "Missing"}) {
            EXPECT_EQ(valueAt(view.findData(key)), valueAt(findProperty(data, key))) << "data key " << key;
        }
        const Dict* lifetime = dictionaryProperty(data, "LifetimeData");
        for (const char* key : {"TotalOperatingTime", "TimeAtHighSoc", "MinimumPackVoltage", "Missing"}) {
            EXPECT_EQ(valueAt(view.findLifetime(key)), lifetime ? valueAt(findProperty(*lifetime, key)) : std::nullopt)
                << "lifetime key " << key;
        }
        // DailyMinSoc is a plain number wherever the trees set it, so both sides must refuse to
        // read it as a list.
        for (const char* key : {"CellVoltage", "WeightedRa", "Qmax", "DailyMinSoc"}) {
            EXPECT_EQ(view.integerList(key), integerList(data, key)) << "list " << key;
        }
    });
    // If the callback is never called, none of the checks in it run. This line covers that case:
    // read() must return false exactly when properties() gives nullopt.
    EXPECT_EQ(read, merged.has_value());
}

TEST_F(BatteryRegistryReaderTreeTest, TheInPlaceViewAnswersAsTheMergedProperties) {
    const PropertyBytes residency(112, 1);
    // A builder fills the fixture's tree and returns the ID of the entry to read. It runs inside
    // the loop, not while the table is set up, because the tree is replaced before each case.
    struct Case {
        const char* name;
        std::function<RegistryEntryID(BatteryRegistryReaderTreeTest&)> build;
    } cases[] = {
        {"packs and banks at every depth",
         [](auto& t) {
             const auto battery = t.addBattery({{"Voltage", 12000}});
             const auto emptyPack = t.addPack(battery, {});
             t.addBank(emptyPack, {{"CellVoltage", 3900}});
             const auto pack = t.addPack(battery, {{"NominalChargeCapacity", 8000}, {"FullChargeCapacity", 7900}});
             t.addPack(battery, {{"NominalChargeCapacity", 1}});
             t.addBank(pack, {{"CellVoltage", 3910}});
             t.tree.add("AppleSmartBatteryBank", Dict{{"BatteryData", 5}}, pack);
             t.addBank(t.tree.add("IOService", Dict{}, pack), {{"CellVoltage", 3920}});
             return battery;
         }},
        {"own battery data over the pack's",
         [](auto& t) {
             const auto battery = t.addBattery(
                 {{"Temperature", 3100},
                  {"BatteryData", Dict{{"DesignCapacity", 8000}, {"Qmax", PropertyArray{1, 2}},
                                       {"LifetimeData", Dict{{"MinimumPackVoltage", 9000}}}}}});
             t.addPack(battery, {{"Temperature", 2900}, {"DesignCapacity", 7000}, {"Qmax", PropertyArray{9}},
                                 {"RemainingCapacity", 3000}, {"DailyMinSoc", 20},
                                 {"LifetimeData", Dict{{"TotalOperatingTime", 5}}}});
             return battery;
         }},
        {"banks supply lists and residency",
         [residency](auto& t) {
             const auto battery = t.addBattery({{"Voltage", 1}});
             t.addPack(battery, {{"LifetimeData", Dict{{"TotalOperatingTime", 100}}}});
             t.addBank(battery, {{"CellVoltage", 3801}, {"WeightedRa", 90}, {"Qmax", 1.5}});
             t.addBank(battery, {{"WeightedRa", "text"}, {"LifetimeData", Dict{{"TimeAtHighSoc", residency}}}});
             t.addBank(battery, {{"CellVoltage", 3799}, {"WeightedRa", 95}, {"LifetimeData", Dict{{"TimeAtHighSoc", 7}}}});
             return battery;
         }},
        {"a lifetime that is not a dictionary",
         [](auto& t) {
             // LifetimeData is present but is the number 5, while a bank offers a value that
             // belongs inside it. The view has to settle this conflict the way the merge does.
             const auto battery = t.addBattery({{"BatteryData", Dict{{"LifetimeData", 5}}}});
             t.addBank(battery, {{"LifetimeData", Dict{{"TimeAtHighSoc", 3}}}});
             return battery;
         }},
        {"a list that is not one",
         [](auto& t) {
             // Both keys are present but useless as integer lists, one being a number and the
             // other holding a string, while the bank has integers for both. The view must agree
             // with the merge on whether a present value blocks the banks.
             const auto battery = t.addBattery({{"BatteryData", Dict{{"CellVoltage", 3}, {"Qmax", PropertyArray{1, "x"}}}}});
             t.addBank(battery, {{"CellVoltage", 3800}, {"Qmax", 4}});
             return battery;
         }},
        {"an unreadable pack",
         [](auto& t) {
             const auto battery = t.addBattery({{"Voltage", 12000}});
             t.addPack(battery, {{"DesignCapacity", 1}}, /*readable=*/false);
             t.addPack(battery, {{"DesignCapacity", 8579}});
             return battery;
         }},
        {"an unreadable entry",
         [](auto& t) { return t.tree.add({"AppleSmartBattery", {}, Dict{{"Voltage", 1}}, false}); }},
        {"no entry", [](auto&) { return RegistryEntryID{999}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before build(), which adds to this same member; otherwise the entries of
        // earlier cases would remain in the tree.
        tree = RegistryTree();
        expectTheViewAnswersAsTheMerge(tree, c.build(*this));
    }
}

}  // namespace
}  // namespace pelmox
