#include "Views/Shared/LocaleDates.h"

#include <QDateTime>
#include <QLocale>

namespace pelmox {
namespace {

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
    return QLocale().toString(localDateTime(date).time(), QLocale::ShortFormat).toStdString();
}

std::string localeWeekday(WallTime date) {
    return QLocale().toString(localDateTime(date), QStringLiteral("ddd")).toStdString();
}

}  // namespace pelmox
