/*
 * Pins the exact text two byte formatters give for counts from negative to several gigabytes, then
 * repeats two of those counts under a German locale, where a decimal comma would show up as a
 * mismatch.
 */
#include "Models/ByteCountText.h"

#include <gtest/gtest.h>

#include "Support/NonEnglishLocale.h"

namespace pelmox {
namespace {

struct ByteCase {
    std::int64_t bytes;
    const char* storage;
    const char* report;
};

// Both formatters over the unit edges; they differ only in the decimals of KB.
TEST(ByteCountTextTest, BothPrecisionsAcrossTheUnitEdges) {
    // The unit is picked before rounding, so 1048575 stays in KB and rounds up to 1024, while one
    // byte more gives 1.0 MB.
    for (const ByteCase& c : std::vector<ByteCase>{
             {-5, "-5 B", "-5 B"},
             {0, "0 B", "0 B"},
             {512, "512 B", "512 B"},
             {1023, "1023 B", "1023 B"},
             {1024, "1 KB", "1.0 KB"},
             {1536, "2 KB", "1.5 KB"},
             {1048575, "1024 KB", "1024.0 KB"},
             {1048576, "1.0 MB", "1.0 MB"},
             {12897485, "12.3 MB", "12.3 MB"},
             {5LL * 1024 * 1024 * 1024, "5120.0 MB", "5120.0 MB"},
         }) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(storageByteText(c.bytes), c.storage);
        EXPECT_EQ(reportByteText(c.bytes), c.report);
    }
}

// A comma locale of the process changes nothing.
TEST(ByteCountTextTest, IgnoresTheProcessLocale) {
    if (!test::NonEnglishLocale::toolAvailable()) GTEST_SKIP() << "no localedef to compile a German locale";
    test::NonEnglishLocale german;
    // Without the German locale in force the checks below would pass and prove nothing, so the
    // test stops here.
    ASSERT_TRUE(german.active()) << german.failure();
    EXPECT_EQ(storageByteText(12897485), "12.3 MB");
    EXPECT_EQ(reportByteText(1536), "1.5 KB");
}

}  // namespace
}  // namespace pelmox
