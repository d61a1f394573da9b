#include "voice/holiday_calendar.h"

namespace holidays {
namespace {

// Days since 1 January 1970 of a date of the proleptic Gregorian calendar.
long dayNumber(int year, int month, int day)
{
    const int y = year - (month <= 2 ? 1 : 0);
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yearOfEra = y - era * 400;
    const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct Date {
    int year, month, day;
};

Date dateOf(long number)
{
    const long z = number + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long dayOfEra = z - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long mp = (5 * dayOfYear + 2) / 153;
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    return {static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

// 0 = Sunday.
int weekdayOf(long number) { return static_cast<int>(((number % 7) + 11) % 7); }

bool isSunday(long number) { return weekdayOf(number) == 0; }

// The day of the month of the nth Monday.
int nthMonday(int year, int month, int n)
{
    const int first = weekdayOf(dayNumber(year, month, 1));
    return 1 + (8 - first) % 7 + 7 * (n - 1);
}

// The equinox days by the formula of the National Astronomical Observatory's tables: for 1980
// to 2099 the long-used one, for 1900 to 1979 its counterpart.
int vernalEquinox(int year)
{
    const double base = year < 1980 ? 20.8357 : 20.8431;
    const int leapShift = year < 1980 ? (year - 1983) / 4 : (year - 1980) / 4;
    return static_cast<int>(base + 0.242194 * (year - 1980)) - leapShift;
}

int autumnalEquinox(int year)
{
    const double base = year < 1980 ? 23.2588 : 23.2488;
    const int leapShift = year < 1980 ? (year - 1983) / 4 : (year - 1980) / 4;
    return static_cast<int>(base + 0.242194 * (year - 1980)) - leapShift;
}

// The days special laws made holidays: imperial ceremonies.
constexpr Date oneOffHolidays[] = {
    {1959, 4, 10}, {1989, 2, 24}, {1990, 11, 12}, {1993, 6, 9}, {2019, 5, 1}, {2019, 10, 22},
};

// The Act took effect on 20 July 1948; substitute holidays from 12 April 1973; days between
// two holidays from 27 December 1985.
const long actStart = dayNumber(1948, 7, 20);
const long substitutesStart = dayNumber(1973, 4, 12);
const long bridgesStart = dayNumber(1985, 12, 27);

bool isHolidayOfTheAct(int year, int month, int day)
{
    switch (month) {
    case 1:
        if (day == 1) return true;
        return year < 2000 ? day == 15 : day == nthMonday(year, 1, 2);  // Coming of Age Day
    case 2:
        if (day == 11 && year >= 1967) return true;  // National Foundation Day
        return day == 23 && year >= 2020;            // the Emperor's Birthday
    case 3:
        return day == vernalEquinox(year);
    case 4:
        return day == 29;  // the Emperor's Birthday, then Greenery Day, then Showa Day
    case 5:
        return day == 3 || day == 5 || (day == 4 && year >= 2007);
    case 7:  // Marine Day; in 2020 and 2021 moved for the Olympic Games, with Sports Day
        if (year == 2020) return day == 23 || day == 24;
        if (year == 2021) return day == 22 || day == 23;
        if (year >= 2003) return day == nthMonday(year, 7, 3);
        return year >= 1996 && day == 20;
    case 8:  // Mountain Day
        if (year == 2020) return day == 10;
        if (year == 2021) return day == 8;
        return year >= 2016 && day == 11;
    case 9:
        if (day == autumnalEquinox(year)) return true;
        if (year >= 2003) return day == nthMonday(year, 9, 3);  // Respect for the Aged Day
        return year >= 1966 && day == 15;
    case 10:  // Health and Sports Day, then Sports Day
        if (year == 2020 || year == 2021) return false;
        if (year >= 2000) return day == nthMonday(year, 10, 2);
        return year >= 1966 && day == 10;
    case 11:
        return day == 3 || day == 23;
    case 12:
        return day == 23 && year >= 1989 && year <= 2018;  // the Emperor's Birthday
    default:
        return false;
    }
}

bool isHoliday(long number)
{
    if (number < actStart) return false;
    const Date date = dateOf(number);
    if (date.year > lastKnownYear) return false;
    for (const Date& oneOff : oneOffHolidays)
        if (oneOff.year == date.year && oneOff.month == date.month && oneOff.day == date.day) return true;
    return isHolidayOfTheAct(date.year, date.month, date.day);
}

// Until 2006 only the Monday after a Sunday holiday; since 2007 the first day after a Sunday
// holiday that is no holiday itself.
bool isSubstituteHoliday(long number)
{
    if (isHoliday(number)) return false;
    for (long before = number - 1; before >= substitutesStart && isHoliday(before); --before) {
        if (isSunday(before)) return dateOf(number).year >= 2007 || before == number - 1;
    }
    return false;
}

bool isBridgedDay(long number)
{
    return number >= bridgesStart && !isHoliday(number) && isHoliday(number - 1) && isHoliday(number + 1);
}

}  // namespace

bool isNationalHoliday(int year, int month, int day)
{
    if (year < firstKnownYear || year > lastKnownYear) return false;
    return isHoliday(dayNumber(year, month, day));
}

KindOfDay kindOfDay(int year, int month, int day)
{
    const long number = dayNumber(year, month, day);
    if (year >= firstKnownYear && year <= lastKnownYear) {
        if (isHoliday(number)) return KindOfDay::nationalHoliday;
        if (isSubstituteHoliday(number) || isBridgedDay(number)) return KindOfDay::dayOff;
    }
    const int weekday = weekdayOf(number);
    return weekday == 0 || weekday == 6 ? KindOfDay::dayOff : KindOfDay::workingDay;
}

}  // namespace holidays
