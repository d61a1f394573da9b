#pragma once

// The kind of day the greeting names, from Japan's calendar of national holidays (the Act on
// National Holidays of 1948, as amended, with the days that special laws made holidays),
// known for 1948 to 2099. Outside those years, and before the Act took effect, the weekday
// alone decides.
namespace holidays {

enum class KindOfDay {
    workingDay,
    dayOff,           // Saturday, Sunday, a substitute holiday or a day between two holidays
    nationalHoliday,  // on whatever weekday it falls
};

constexpr int firstKnownYear = 1948;
constexpr int lastKnownYear = 2099;

// month 1-12, day 1-31 of a real date.
bool isNationalHoliday(int year, int month, int day);
KindOfDay kindOfDay(int year, int month, int day);

}  // namespace holidays
