/*
 * Checks that date texts follow Qt's default locale, with the time zone pinned so the day doesn't
 * depend on the machine.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "Models/History/UnixTime.h"
#include "Support/ScopedTimeZone.h"
#include "Views/Shared/LocaleDates.h"

namespace pelmox {
namespace {

// The locale writes the dates; the local time zone picks the day.
TEST(LocaleDatesTest, LocaleAndTimeZoneDecide) {
    test::ScopedTimeZone utc("UTC");
    const WallTime march5 = *dateFromUnixSeconds(1741176000);  // 2025-03-05 12:00 UTC
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(localeMonthDay(march5), "Mar 5");
    EXPECT_EQ(localeShortDate(march5), "3/5/25");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Looks for the month name alone, leaving the rest of the German text open.
    EXPECT_NE(localeMonthDay(march5).find("März"), std::string::npos) << localeMonthDay(march5);
    EXPECT_EQ(localeShortDate(march5), "05.03.25");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    test::ScopedTimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(localeMonthDay(*dateFromUnixSeconds(1741176000 + 13 * 3600)), "Mar 6");
    // The default locale is shared by the whole process, so it is set back for the tests that run
    // afterwards.
    QLocale::setDefault(QLocale::system());
}

}  // namespace
}  // namespace pelmox
