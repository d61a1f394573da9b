"""The kind of day a greeting names, worked out here from Japan's national holidays on their
own (the Act of 1948 as amended, the days special laws made holidays, substitute holidays and
days between two holidays), so the tests need not trust the clock's calendar to check it."""
import datetime

WORKING_DAY, DAY_OFF, NATIONAL_HOLIDAY = 'working day', 'day off', 'national holiday'
FIRST_YEAR, LAST_YEAR = 1948, 2099
ACT_START = datetime.date(1948, 7, 20)
SUBSTITUTES_START = datetime.date(1973, 4, 12)
BRIDGES_START = datetime.date(1985, 12, 27)
ONE_OFF = {datetime.date(1959, 4, 10), datetime.date(1989, 2, 24), datetime.date(1990, 11, 12),
           datetime.date(1993, 6, 9), datetime.date(2019, 5, 1), datetime.date(2019, 10, 22)}
DAY = datetime.timedelta(days=1)


def monday(year, month, n):
    """The nth Monday of the month."""
    first = datetime.date(year, month, 1)
    return first + datetime.timedelta(days=(7 - first.weekday()) % 7 + 7 * (n - 1))


def equinoxes(year):
    """The vernal and autumnal equinox days, by the tables' formula (1900-1979 and 1980-2099)."""
    shift = int((year - 1983) / 4) if year < 1980 else (year - 1980) // 4
    vernal, autumnal = (20.8357, 23.2588) if year < 1980 else (20.8431, 23.2488)
    return (datetime.date(year, 3, int(vernal + 0.242194 * (year - 1980)) - shift),
            datetime.date(year, 9, int(autumnal + 0.242194 * (year - 1980)) - shift))


def holidays_of(year):
    y = year
    days = {datetime.date(y, 1, 1), datetime.date(y, 4, 29), datetime.date(y, 5, 3), datetime.date(y, 5, 5),
            datetime.date(y, 11, 3), datetime.date(y, 11, 23), *equinoxes(y)}
    days.add(datetime.date(y, 1, 15) if y < 2000 else monday(y, 1, 2))
    if y >= 1967:
        days.add(datetime.date(y, 2, 11))
    if y >= 2020:
        days.add(datetime.date(y, 2, 23))
    if 1989 <= y <= 2018:
        days.add(datetime.date(y, 12, 23))
    if y >= 2007:
        days.add(datetime.date(y, 5, 4))
    moved = {2020: [(7, 23), (7, 24), (8, 10)], 2021: [(7, 22), (7, 23), (8, 8)]}
    if y in moved:
        days.update(datetime.date(y, m, d) for m, d in moved[y])
    else:
        if y >= 1996:
            days.add(datetime.date(y, 7, 20) if y < 2003 else monday(y, 7, 3))
        if y >= 2016:
            days.add(datetime.date(y, 8, 11))
        if y >= 1966:
            days.add(datetime.date(y, 10, 10) if y < 2000 else monday(y, 10, 2))
    if y >= 1966:
        days.add(datetime.date(y, 9, 15) if y < 2003 else monday(y, 9, 3))
    days.update(d for d in ONE_OFF if d.year == y)
    return {d for d in days if d >= ACT_START}


def is_holiday(date):
    return FIRST_YEAR <= date.year <= LAST_YEAR and date in holidays_of(date.year)


def kind_of_day(date):
    if FIRST_YEAR <= date.year <= LAST_YEAR:
        if is_holiday(date):
            return NATIONAL_HOLIDAY
        before = date - DAY
        while before >= SUBSTITUTES_START and is_holiday(before):
            if before.weekday() == 6 and (date.year >= 2007 or before == date - DAY):
                return DAY_OFF
            before -= DAY
        if date >= BRIDGES_START and is_holiday(date - DAY) and is_holiday(date + DAY):
            return DAY_OFF
    return DAY_OFF if date.weekday() >= 5 else WORKING_DAY
