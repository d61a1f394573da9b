#pragma once

#include <windows.h>

namespace announcer {

// The hours from midnight to this one's end that the greeting calls the middle of the night,
// when the quiet-night switch keeps the hourly sentence back.
inline constexpr int lastNightHour = 5;

// The two menu switches over the hourly sentence.
struct HourlySwitches {
    bool enabled = true;
    bool quietAtNight = false;
};

// When the hourly sentence starts: once for each hour, in that hour's minute 0, as soon as the
// announcer is free in it. The hour is armed by the hour it belongs to, so a clock that jumps
// into minute 0 of another hour says that hour, and one set back across an hour says it again;
// staying in one hour never says it twice.
class HourlyTrigger {
public:
    // True when the hourly sentence is to start now; it then counts as said.
    bool tick(const SYSTEMTIME& now, bool announcerFree, const HourlySwitches& switches);
    // True while the hour of this time is due and not yet said: it goes before a click.
    bool due(const SYSTEMTIME& now, const HourlySwitches& switches) const;
    // True when the last tick found its hour due and the announcer busy: the hour waits.
    bool waiting() const { return waiting_; }

private:
    bool waiting_ = false;
    static constexpr long long noHour = -1;
    // The hour last said, numbered from a fixed day, or noHour once another hour has been seen.
    long long saidHour_ = noHour;
};

// The number of the local hour a time lies in, the same for every moment of that hour.
long long hourNumber(const SYSTEMTIME& time);

}  // namespace announcer
