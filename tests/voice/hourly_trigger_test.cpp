// The hourly announcement as the timers start it, over simulated days of ticks, clocks that jump
// and announcers that are busy at the top of the hour. The ClockApp here has no window: onTimer
// needs none.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/clock_app.h"
#include "tests/support/test_support.h"
#include "tests/voice/announcer_rig.h"

namespace {

constexpr ULONGLONG oneSecond = 10000000;  // in FILETIME units

ULONGLONG ticksOf(const SYSTEMTIME& time)
{
    FILETIME asFileTime{};
    SystemTimeToFileTime(&time, &asFileTime);
    return (static_cast<ULONGLONG>(asFileTime.dwHighDateTime) << 32) | asFileTime.dwLowDateTime;
}

SYSTEMTIME timeOf(ULONGLONG ticks)
{
    FILETIME asFileTime{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME time{};
    FileTimeToSystemTime(&asFileTime, &time);
    return time;
}

std::string text(const SYSTEMTIME& t)
{
    char buffer[32];
    wsprintfA(buffer, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return buffer;
}

std::vector<std::string> hourlySentence(int hour)
{
    const std::string hourClip = hour == 0 ? "124_0H" : std::to_string(100 + hour) + "_" + std::to_string(hour) + "H";
    return {"sound\\" + hourClip + ".wav", "sound\\72_です.wav"};
}

struct Heard {
    std::string at;
    std::vector<std::string> clips;
    bool operator==(const Heard& other) const { return at == other.at && clips == other.clips; }
};

void PrintTo(const Heard& heard, std::ostream* out)
{
    *out << heard.at << " {";
    for (const std::string& clip : heard.clips) *out << ' ' << clip;
    *out << " }";
}

// Drives one ClockApp as the window procedure does: timer 1 and timer 2 messages, each tick
// at its own local time.
class Ticker {
public:
    Ticker(ClockApp& app, AnnouncerRig& rig) : app_(app), rig_(rig) {}

    // Ticks every period seconds from `from` up to `until`; every announcement is let finish
    // before the next tick, so a repeat within the minute would be heard.
    std::vector<Heard> run(const SYSTEMTIME& from, const SYSTEMTIME& until, int periodSeconds)
    {
        std::vector<SYSTEMTIME> times;
        for (ULONGLONG t = ticksOf(from); t <= ticksOf(until); t += periodSeconds * oneSecond)
            times.push_back(timeOf(t));
        return runAt(times);
    }

    // Ticks at each of these times, each announcement let finish before the next tick.
    std::vector<Heard> runAt(const std::vector<SYSTEMTIME>& times)
    {
        std::vector<Heard> heard;
        for (const SYSTEMTIME& now : times) {
            tick(now);
            if (!waitUntilAnnouncerIdle()) {
                ADD_FAILURE() << "an announcement did not end, at " << text(now);
                break;
            }
            std::vector<std::string> clips = rig_.takePlayedNames();
            if (!clips.empty()) heard.push_back({text(now), clips});
        }
        return heard;
    }

    // Ticks while a held worker exists: the marker must stay that worker's.
    void runWhileBusy(const SYSTEMTIME& from, const SYSTEMTIME& until)
    {
        const HANDLE busy = announcerThread.load();
        ASSERT_NE(busy, nullptr);
        for (ULONGLONG t = ticksOf(from); t <= ticksOf(until); t += oneSecond) {
            tick(timeOf(t));
            ASSERT_EQ(announcerThread.load(), busy) << text(timeOf(t));
        }
    }

private:
    // Timer 1 as often as timer 2 here; it starts only an hour that timer 2 found waiting.
    void tick(const SYSTEMTIME& now, bool secondTimer = true)
    {
        FixedLocalTime::set(now);
        app_.onTimer(clock_layout::frameTimer);
        if (secondTimer) app_.onTimer(clock_layout::secondTimer);
    }

public:
    // Timer 1 alone at each of these times.
    std::vector<Heard> runFrameTimerAt(const std::vector<SYSTEMTIME>& times)
    {
        std::vector<Heard> heard;
        for (const SYSTEMTIME& now : times) {
            tick(now, false);
            waitUntilAnnouncerIdle();
            std::vector<std::string> clips = rig_.takePlayedNames();
            if (!clips.empty()) heard.push_back({text(now), clips});
        }
        return heard;
    }

private:
    ClockApp& app_;
    AnnouncerRig& rig_;
};


SYSTEMTIME at(int day, int hour, int minute, int second) { return localTime(2023, 7, day, hour, minute, second); }

// From 22:59:03 on 4 July to 01:00:59 on 6 July 2023: 27 tops of the hour, two midnights.
TEST(HourlyTrigger, OneAnnouncementPerHourAtTheFirstTickOfMinuteZero)
{
    const SYSTEMTIME from = at(4, 22, 59, 3);
    const SYSTEMTIME until = at(6, 1, 0, 59);
    for (int period : {1, 7}) {
        SCOPED_TRACE("ticks every " + std::to_string(period) + " s");
        AnnouncerRig rig;
        FixedLocalTime clock(from);
        ClockApp app;
        Ticker ticker(app, rig);

        std::vector<Heard> expected;
        for (ULONGLONG top = ticksOf(at(4, 23, 0, 0)); top <= ticksOf(until); top += 3600 * oneSecond) {
            const ULONGLONG step = period * oneSecond;
            const ULONGLONG firstTick = ticksOf(from) + (top - ticksOf(from) + step - 1) / step * step;
            expected.push_back({text(timeOf(firstTick)), hourlySentence(timeOf(top).wHour)});
        }
        ASSERT_EQ(expected.size(), 27u);
        EXPECT_EQ(ticker.run(from, until, period), expected);
    }
}

// The clock's time as a user may move it: each hour is said once, by the hour it belongs to.
struct ClockMoves {
    const char* name;
    std::vector<SYSTEMTIME> ticks;
    std::vector<Heard> heard;
};

class HourlyTriggerMoves : public testing::TestWithParam<ClockMoves> {};

TEST_P(HourlyTriggerMoves, SayEachHourOnceByTheHourItBelongsTo)
{
    AnnouncerRig rig;
    FixedLocalTime clock(GetParam().ticks.front());
    ClockApp app;
    Ticker ticker(app, rig);
    EXPECT_EQ(ticker.runAt(GetParam().ticks), GetParam().heard);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, HourlyTriggerMoves,
    testing::Values(
        ClockMoves{"started_in_minute_zero", {at(5, 9, 0, 20), at(5, 9, 0, 21), at(5, 9, 5, 0)},
                   {{"2023-07-05 09:00:20", hourlySentence(9)}}},
        ClockMoves{"forward_from_minute_zero_into_the_next_hours",
                   {at(5, 11, 0, 0), at(5, 11, 0, 20), at(5, 12, 0, 23), at(5, 12, 0, 24)},
                   {{"2023-07-05 11:00:00", hourlySentence(11)}, {"2023-07-05 12:00:23", hourlySentence(12)}}},
        ClockMoves{"forward_a_day_to_the_same_hour", {at(5, 11, 0, 0), at(6, 11, 0, 0)},
                   {{"2023-07-05 11:00:00", hourlySentence(11)}, {"2023-07-06 11:00:00", hourlySentence(11)}}},
        ClockMoves{"set_back_across_the_hour",
                   {at(5, 11, 0, 0), at(5, 11, 0, 5), at(5, 10, 59, 50), at(5, 11, 0, 0), at(5, 11, 0, 1)},
                   {{"2023-07-05 11:00:00", hourlySentence(11)}, {"2023-07-05 11:00:00", hourlySentence(11)}}},
        ClockMoves{"set_back_within_the_hour", {at(5, 11, 0, 0), at(5, 11, 10, 0), at(5, 11, 0, 0)},
                   {{"2023-07-05 11:00:00", hourlySentence(11)}}},
        ClockMoves{"forward_past_minute_zero", {at(5, 11, 0, 0), at(5, 12, 5, 0), at(5, 12, 59, 59)},
                   {{"2023-07-05 11:00:00", hourlySentence(11)}}}),
    [](const testing::TestParamInfo<ClockMoves>& param) { return std::string(param.param.name); });

// An announcement that plays across the top of the hour: the hour follows it as soon as the
// announcer is free within minute 0, and is lost only when it is busy the whole minute.
struct BusyAtTheTop {
    const char* name;
    AnnouncementRoutine playing;
    SYSTEMTIME busyFrom;
    SYSTEMTIME busyUntil;
    // A release of the button just as the announcer is free, before the next tick.
    bool clickOnRelease;
    SYSTEMTIME thenUntil;
    std::vector<Heard> heard;
    size_t playingClips;
};

class HourlyTriggerBusy : public testing::TestWithParam<BusyAtTheTop> {};

TEST_P(HourlyTriggerBusy, TheHourWaitsForTheAnnouncerWithinMinuteZero)
{
    const BusyAtTheTop& busy = GetParam();
    AnnouncerRig rig;
    FixedLocalTime clock(busy.busyFrom);
    ClockApp app;
    Ticker ticker(app, rig);

    rig.hold();
    startAnnouncement(busy.playing);
    ASSERT_TRUE(rig.waitForClip());
    ticker.runWhileBusy(busy.busyFrom, busy.busyUntil);
    rig.release();
    ASSERT_TRUE(waitUntilAnnouncerIdle());
    EXPECT_EQ(rig.takePlayed().size(), busy.playingClips) << "only the playing sentence was heard while busy";
    if (busy.clickOnRelease) {
        app.onLeftButtonUp(0, 0);
        ASSERT_TRUE(waitUntilAnnouncerIdle());
        EXPECT_TRUE(rig.takePlayed().empty()) << "a click went before the waiting hour";
    }
    const SYSTEMTIME next = timeOf(ticksOf(busy.busyUntil) + oneSecond);
    EXPECT_EQ(ticker.run(next, busy.thenUntil, 1), busy.heard);
}

INSTANTIATE_TEST_SUITE_P(
    Busy, HourlyTriggerBusy,
    testing::Values(
        BusyAtTheTop{"greeting_of_a_start_in_minute_zero", greetingAnnouncement, at(5, 9, 0, 1), at(5, 9, 0, 30), false,
                     at(5, 10, 0, 10),
                     {{"2023-07-05 09:00:31", hourlySentence(9)}, {"2023-07-05 10:00:00", hourlySentence(10)}}, 7},
        BusyAtTheTop{"greeting_of_a_start_just_before_the_hour", greetingAnnouncement, at(5, 8, 59, 57),
                     at(5, 9, 0, 3), false, at(5, 9, 5, 0), {{"2023-07-05 09:00:04", hourlySentence(9)}}, 7},
        BusyAtTheTop{"click_just_before_the_hour", timeAnnouncement, at(5, 10, 59, 59), at(5, 11, 0, 2), false,
                     at(5, 12, 0, 10),
                     {{"2023-07-05 11:00:03", hourlySentence(11)}, {"2023-07-05 12:00:00", hourlySentence(12)}}, 3},
        BusyAtTheTop{"click_dropped_while_the_hour_waits", timeAnnouncement, at(5, 10, 59, 59), at(5, 11, 0, 40), true,
                     at(5, 11, 2, 0), {{"2023-07-05 11:00:41", hourlySentence(11)}}, 3},
        BusyAtTheTop{"busy_the_whole_minute_zero", greetingAnnouncement, at(5, 13, 59, 58), at(5, 14, 1, 0), false,
                     at(5, 15, 0, 5), {{"2023-07-05 15:00:00", hourlySentence(15)}}, 7}),
    [](const testing::TestParamInfo<BusyAtTheTop>& param) { return std::string(param.param.name); });

TEST(HourlyTrigger, TheFrameTimerAloneStartsNoHour)
{
    AnnouncerRig rig;
    FixedLocalTime clock(at(5, 9, 0, 0));
    ClockApp app;
    Ticker ticker(app, rig);
    EXPECT_TRUE(ticker.runFrameTimerAt({at(5, 9, 0, 0), at(5, 9, 0, 1), at(5, 9, 0, 59)}).empty());
    EXPECT_EQ(ticker.runAt({at(5, 9, 0, 59)}), (std::vector<Heard>{{"2023-07-05 09:00:59", hourlySentence(9)}}));
}

// The menu's two switches over the hours of one day, as the trigger reads them.
struct SwitchCase {
    const char* name;
    announcer::HourlySwitches switches;
    std::vector<int> hoursSaid;
};

class HourlySwitchesOverADay : public testing::TestWithParam<SwitchCase> {};

TEST_P(HourlySwitchesOverADay, SayTheHoursTheyAllow)
{
    announcer::HourlyTrigger trigger;
    std::vector<int> said;
    for (int hour = 0; hour < 24; ++hour)
        for (int second : {0, 1, 30})
            if (trigger.tick(at(5, hour, 0, second), true, GetParam().switches)) said.push_back(hour);
    EXPECT_EQ(said, GetParam().hoursSaid);
}

std::vector<int> hoursFrom(int first)
{
    std::vector<int> hours;
    for (int hour = first; hour < 24; ++hour) hours.push_back(hour);
    return hours;
}

INSTANTIATE_TEST_SUITE_P(
    Switches, HourlySwitchesOverADay,
    testing::Values(SwitchCase{"as_installed", {true, false}, hoursFrom(0)},
                    SwitchCase{"quiet_nights", {true, true}, hoursFrom(announcer::lastNightHour + 1)},
                    SwitchCase{"hourly_off", {false, false}, {}}, SwitchCase{"hourly_off_and_quiet", {false, true}, {}}),
    [](const testing::TestParamInfo<SwitchCase>& param) { return std::string(param.param.name); });

}  // namespace
