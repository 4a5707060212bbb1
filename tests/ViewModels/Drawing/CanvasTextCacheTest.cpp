/*
 * Checks the text cache in two halves: the key string made from a text's drawing inputs, and the
 * store that builds a value on a miss and returns the kept one on a hit. The two depend on each
 * other, since inputs that shared a key would also share one cached value. The store tests keep
 * plain ints, so the returned number tells which build made it.
 */
#include <gtest/gtest.h>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/CanvasTextCache.h"

namespace pelmox {
namespace {

const Color ink = Color::fixed("ink", RGBAColor{0, 0, 0, 1});
const Color red = Color::fixed("red", RGBAColor{1, 0, 0, 1});

TEST(CanvasTextCacheTest, KeyNamesEveryInput) {
    EXPECT_EQ(canvasTextKey({"42 W", 14, FontWeight::semibold, ink, 1.25, true, 120, 40}),
              "ss|42 W|14.0|5|ink|1.25|true|120.0x40.0");
    // Each variant changes one field of this base, so a field left out of the key would show up as
    // an equal key.
    const CanvasTextKey base{"42 W", 14, FontWeight::regular, ink, 1, false, 120, 40};
    const std::string baseKey = canvasTextKey(base);
    const CanvasTextKey variants[] = {
        {"42 W", 14, FontWeight::regular, red, 1, false, 120, 40},
        {"42 W", 15, FontWeight::regular, ink, 1, false, 120, 40},
        {"42 W", 14, FontWeight::bold, ink, 1, false, 120, 40},
        {"42 W", 14, FontWeight::regular, ink, 1.1, false, 120, 40},
        {"42 W", 14, FontWeight::regular, ink, 1, true, 120, 40},
        {"42 W", 14, FontWeight::regular, ink, 1, false, 121, 40},
        {"42 W", 14, FontWeight::regular, ink, 1, false, 120, 41},
    };
    for (const auto& v : variants) EXPECT_NE(canvasTextKey(v), baseKey);
}

TEST(CanvasTextCacheTest, WeightRanks) {
    // The last row casts a bare 450 to a weight; it ranks 3, the same as regular.
    const std::pair<FontWeight, int> cases[] = {
        {FontWeight::ultraLight, 0}, {FontWeight::thin, 1},     {FontWeight::light, 2},
        {FontWeight::regular, 3},    {FontWeight::medium, 4},   {FontWeight::semibold, 5},
        {FontWeight::bold, 6},       {FontWeight::heavy, 7},    {FontWeight::black, 8},
        {static_cast<FontWeight>(450), 3},
    };
    for (const auto& [weight, rank] : cases) EXPECT_EQ(cacheRank(weight), rank);
}

TEST(CanvasTextCacheTest, NumbersAlwaysCarryAFraction) {
    EXPECT_EQ(cacheNumberText(14), "14.0");
    EXPECT_EQ(cacheNumberText(12.5), "12.5");
    EXPECT_EQ(cacheNumberText(0), "0.0");
    EXPECT_EQ(cacheNumberText(-3), "-3.0");
}

TEST(CanvasTextCacheTest, HitsBuildOnceAndTheStoreClearsPastItsBound) {
    CanvasTextCache<int> cache;
    int builds = 0;
    auto build = [&] { return ++builds; };
    EXPECT_EQ(cache.resolved("a", build), 1);
    EXPECT_EQ(cache.resolved("a", build), 1);
    EXPECT_EQ(builds, 1);
    // With "a" already stored, k1 to k512 bring both the entries and the builds to 513.
    for (int i = 1; i < 513; ++i) cache.resolved("k" + std::to_string(i), build);
    EXPECT_EQ(cache.size(), 513u);
    EXPECT_EQ(cache.resolved("a", build), 1);  // a hit at the bound evicts nothing
    EXPECT_EQ(cache.size(), 513u);
    // A miss with 513 entries held empties the store first, so the new key is left alone in it.
    cache.resolved("the 514th", build);
    EXPECT_EQ(cache.size(), 1u);
    // "a" went with the rest and is built again: 513 builds, one for the 514th key and one here.
    cache.resolved("a", build);
    EXPECT_EQ(builds, 515);
}

TEST(CanvasTextCacheTest, CountsHitsAndMisses) {
    CanvasTextCache<int> cache;
    // Thirty lookups of three keys: the first frame misses three times, the other nine frames hit
    // 27 times.
    for (int frame = 0; frame < 10; ++frame) {
        for (const char* key : {"Adapter", "60W", "System"}) cache.resolved(key, [] { return 0; });
    }
    EXPECT_EQ(cache.misses(), 3u);
    EXPECT_EQ(cache.hits(), 27u);
}

}  // namespace
}  // namespace pelmox
