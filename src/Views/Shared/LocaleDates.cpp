/*
 * Formats a wall-clock time for display by turning it into a local QDateTime and handing that to
 * the default QLocale, which is looked up again at each call.
 */
#include "Views/Shared/LocaleDates.h"

#include <QDateTime>
#include <QLocale>

namespace pelmox {
namespace {

// Anything finer than a millisecond is dropped, and QDateTime presents the result in local time.
QDateTime localDateTime(WallTime date) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms);
}

}  // namespace

std::string localeMonthDay(WallTime date) {
    return QLocale().toString(localDateTime(date), QStringLiteral("MMM d")).toStdString();
}

std::string localeShortDate(WallTime date) {
    return QLocale().toString(localDateTime(date).date(), QLocale::ShortFormat).toStdString();
}

std::string localeHourMinute(WallTime date) {
    // The locale's own short format may carry seconds; only its clock (12 or 24 hours) is kept.
    const QLocale locale;
    // Qt format strings mark a 12-hour clock with AP in some letter case, so "h:mm AP" matches and
    // "HH:mm" does not.
    const bool twelveHour = locale.timeFormat(QLocale::ShortFormat).contains(QLatin1String("ap"), Qt::CaseInsensitive);
    return locale.toString(localDateTime(date).time(), twelveHour ? QStringLiteral("h:mm AP") : QStringLiteral("HH:mm"))
        .toStdString();
}

std::string localeWeekday(WallTime date) {
    return QLocale().toString(localDateTime(date), QStringLiteral("ddd")).toStdString();
}

}  // namespace pelmox
