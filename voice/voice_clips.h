/*
 * Turns the parts of a date or time into indexes of one clip table, whose paths clipPath looks up.
 */
#pragma once

// The names of the recorded clips, relative to the folder the clock was started from, in
// Shift-JIS.
class VoiceClipTable {
public:
    static constexpr int clipCount = 157;
    static constexpr int fieldSize = 80;

    static const char* clipPath(int index);

    // Nothing checks the range here: 7 would give 25, the clip for January.
    static int weekdayClip(int dayOfWeek) { return firstWeekday + dayOfWeek; }  // 0 = Sunday
    // Months and days count from 1, hence the - 1: December gives 25 - 1 + 12 = 36, just below
    // firstDay.
    static int monthClip(int month) { return firstMonth - 1 + month; }
    static int dayClip(int day) { return firstDay - 1 + day; }
    static int hourClip(int hour) { return firstHour + hour; }
    static int minuteClip(int minute) { return firstMinute + minute; }

    // Single clips the sentences use.
    static constexpr int goodMorning = 0;
    static constexpr int goodAfternoon = 1;
    static constexpr int goodEvening = 2;
    static constexpr int middleOfTheNight = 3;
    static constexpr int closingPhrase = 9;
    static constexpr int workingDay = 68;
    static constexpr int dayOff = 69;
    static constexpr int nationalHoliday = 70;
    static constexpr int politeEnding = 71;
    static constexpr int casualEnding = 72;

private:
    // The runs leave no gaps, so resizing one moves all later indexes, including the single clips
    // 68 to 72 between day 31 and hour 0.
    static constexpr int firstWeekday = 18;
    static constexpr int firstMonth = 25;
    static constexpr int firstDay = 37;
    static constexpr int firstHour = 73;
    // Minute 59 gives 97 + 59 = 156, the last index below clipCount.
    static constexpr int firstMinute = 97;
};
