#include "voice/hourly_trigger.h"

namespace {

// Days from 1 January 1601 to a date: the hour's number needs only to differ between hours.
long long dayNumber(int year, int month, int day)
{
    // Counted from March, so that the leap day ends a year.
    const int shifted = month <= 2 ? year - 1 : year;
    const int m = month <= 2 ? month + 9 : month - 3;
    return 365LL * shifted + shifted / 4 - shifted / 100 + shifted / 400 + (153 * m + 2) / 5 + day;
}

bool allowedAt(const SYSTEMTIME& now, const announcer::HourlySwitches& switches)
{
    if (!switches.enabled) return false;
    return !(switches.quietAtNight && now.wHour <= announcer::lastNightHour);
}

}  // namespace

long long announcer::hourNumber(const SYSTEMTIME& time)
{
    return dayNumber(time.wYear, time.wMonth, time.wDay) * 24 + time.wHour;
}

bool announcer::HourlyTrigger::due(const SYSTEMTIME& now, const HourlySwitches& switches) const
{
    return now.wMinute == 0 && hourNumber(now) != saidHour_ && allowedAt(now, switches);
}

bool announcer::HourlyTrigger::tick(const SYSTEMTIME& now, bool announcerFree, const HourlySwitches& switches)
{
    waiting_ = false;
    const long long hour = hourNumber(now);
    if (hour == saidHour_) return false;
    // Another hour than the one said: that one may be said again once it comes back.
    saidHour_ = noHour;
    if (!due(now, switches)) return false;
    waiting_ = !announcerFree;
    if (waiting_) return false;
    saidHour_ = hour;
    return true;
}
