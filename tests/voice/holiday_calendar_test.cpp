/*
 * Checks how the holiday calendar classifies days, from a table of dates with the kind expected
 * for each. One test walks the table and puts each date to both holidays::kindOfDay and
 * holidays::isNationalHoliday, so a row tests the two answers together. Many rows sit on either
 * side of a rule's first or last year, which pins the year a rule changes as well as the day it
 * names. Rows share no state, so their order carries no meaning.
 */
#include "voice/holiday_calendar.h"

#include <gtest/gtest.h>

namespace {

using holidays::KindOfDay;
constexpr KindOfDay working = KindOfDay::workingDay;
// Covers weekends, substitute holidays and weekdays between two holidays: free days that are not
// national holidays themselves.
constexpr KindOfDay off = KindOfDay::dayOff;
constexpr KindOfDay holiday = KindOfDay::nationalHoliday;

struct DayCase {
    const char* what;
    int year, month, day;
    // A national holiday outranks the weekend: Saturday 23 December 2017 expects holiday, while
    // Saturday 8 July 2023, with no holiday on it, expects off.
    KindOfDay kind;
};

// A substitute may fall more than one day later: in 2008, 4 May is a Sunday holiday and Monday the
// 5th is a holiday too, so Tuesday the 6th is off. Tuesday 22 September 2015 is off because the
// 21st and the 23rd are both holidays. Outside the calendar's years the weekday alone decides:
// Friday 1 January 2100 expects working although it is New Year's Day.
const DayCase dayCases[] = {
    // Fixed days, on whatever weekday.
    {"New Year's Day, a Friday", 2027, 1, 1, holiday},
    {"Constitution Memorial Day, a Wednesday", 2023, 5, 3, holiday},
    {"Culture Day, a Wednesday", 1948, 11, 3, holiday},
    {"Labour Thanksgiving Day, a Thursday", 2023, 11, 23, holiday},
    {"National Foundation Day from 1967", 1967, 2, 11, holiday},
    {"no Foundation Day in 1966 (a Friday)", 1966, 2, 11, working},
    {"Showa Day", 2024, 4, 29, holiday},
    {"Greenery Day on 4 May from 2007", 2007, 5, 4, holiday},
    {"the Emperor's Birthday in December until 2018, a Saturday", 2017, 12, 23, holiday},
    {"the Emperor's Birthday, 23 December 2016, a Friday", 2016, 12, 23, holiday},
    {"no Emperor's Birthday in 2019 (a Monday)", 2019, 12, 23, working},
    {"the Emperor's Birthday in February from 2020", 2023, 2, 23, holiday},
    {"Mountain Day from 2016", 2016, 8, 11, holiday},
    {"no Mountain Day in 2015", 2015, 8, 11, working},
    {"Marine Day on 20 July until 2002", 1999, 7, 20, holiday},
    {"no Marine Day before 1996", 1995, 7, 20, working},
    // Monday holidays.
    {"Coming of Age Day on 15 January until 1999", 1998, 1, 15, holiday},
    {"Coming of Age Day on the second Monday from 2000", 2000, 1, 10, holiday},
    {"15 January 2001, a Monday, is no holiday", 2001, 1, 15, working},
    {"Marine Day on the third Monday", 2023, 7, 17, holiday},
    {"Respect for the Aged Day on the third Monday", 2023, 9, 18, holiday},
    {"no Respect for the Aged Day on 15 September 2004", 2004, 9, 15, working},
    {"Sports Day on the second Monday", 2023, 10, 9, holiday},
    {"Health and Sports Day on 10 October until 1999", 1997, 10, 10, holiday},
    // The equinoxes of several years.
    {"vernal equinox 1949", 1949, 3, 21, holiday},
    {"vernal equinox 1960, a Sunday", 1960, 3, 20, holiday},
    {"vernal equinox 1960, a Sunday, before substitutes: the Monday works", 1960, 3, 21, working},
    {"vernal equinox 2023", 2023, 3, 21, holiday},
    {"vernal equinox 2024", 2024, 3, 20, holiday},
    {"not the day after, 2024", 2024, 3, 21, working},
    {"vernal equinox 2099", 2099, 3, 20, holiday},
    {"autumnal equinox 1948", 1948, 9, 23, holiday},
    {"autumnal equinox 2012, a Saturday", 2012, 9, 22, holiday},
    {"autumnal equinox 2024, a Sunday", 2024, 9, 22, holiday},
    {"its substitute", 2024, 9, 23, off},
    {"autumnal equinox 2025", 2025, 9, 23, holiday},
    {"autumnal equinox 2044", 2044, 9, 22, holiday},
    // The moved days.
    {"2019: the enthronement", 2019, 5, 1, holiday},
    {"2019: the enthronement ceremony", 2019, 10, 22, holiday},
    {"2019: 30 April, between two holidays", 2019, 4, 30, off},
    {"2019: 2 May, between two holidays", 2019, 5, 2, off},
    {"2020: Marine Day on 23 July", 2020, 7, 23, holiday},
    {"2020: Sports Day on 24 July", 2020, 7, 24, holiday},
    {"2020: no Marine Day on the third Monday", 2020, 7, 20, working},
    {"2020: Mountain Day on 10 August", 2020, 8, 10, holiday},
    {"2020: no Mountain Day on 11 August", 2020, 8, 11, working},
    {"2020: no Sports Day in October", 2020, 10, 12, working},
    {"2021: Marine Day on 22 July", 2021, 7, 22, holiday},
    {"2021: Sports Day on 23 July", 2021, 7, 23, holiday},
    {"2021: Mountain Day on 8 August, a Sunday", 2021, 8, 8, holiday},
    {"2021: its substitute", 2021, 8, 9, off},
    {"2021: no Marine Day on the third Monday", 2021, 7, 19, working},
    {"2021: no Sports Day in October", 2021, 10, 11, working},
    // Substitute holidays and days between two holidays.
    {"the first substitute holiday, 1973", 1973, 4, 30, off},
    {"no substitute before the amendment, 1973", 1973, 2, 12, working},
    {"a substitute after a Sunday holiday", 2023, 1, 2, off},
    {"since 2007, the first day that is no holiday", 2008, 5, 6, off},
    {"a weekday between two holidays", 2015, 9, 22, off},
    {"4 May between two holidays, 1988", 1988, 5, 4, off},
    {"4 May before the bridge rule, 1982", 1982, 5, 4, working},
    {"the one-off holiday of 1959", 1959, 4, 10, holiday},
    {"the Showa funeral, 1989", 1989, 2, 24, holiday},
    // Weekdays and weekends.
    {"a Wednesday", 2023, 7, 5, working},
    {"a Saturday", 2023, 7, 8, off},
    {"a Sunday", 2023, 7, 9, off},
    // Before the Act and after the calendar: the weekday alone.
    {"before the Act took effect, 1948", 1948, 5, 3, working},
    {"1947", 1947, 1, 1, working},
    {"1899, a Sunday", 1899, 1, 1, off},
    {"2100", 2100, 1, 1, working},
    {"2100, a Saturday", 2100, 1, 2, off},
    {"the last known day", 2099, 12, 31, working},
};

TEST(HolidayCalendar, EachDayHasItsKind)
{
    for (const DayCase& c : dayCases) {
        // Adds the row's description to a failure; the scope ends with each pass, so a message
        // names only its own row.
        SCOPED_TRACE(c.what);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so one run shows
        // the other wrong dates too.
        EXPECT_EQ(holidays::kindOfDay(c.year, c.month, c.day), c.kind) << c.year << '-' << c.month << '-' << c.day;
        // Must be false for off as well as for working: 2 January 2023, a substitute holiday,
        // expects off from the call above and false from this one.
        EXPECT_EQ(holidays::isNationalHoliday(c.year, c.month, c.day), c.kind == holiday);
    }
}

}  // namespace
