// The hourly announcement as timer 2 starts it, over simulated days of ticks. The ClockApp here
// has no window: onTimer needs none.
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
        std::vector<Heard> heard;
        for (ULONGLONG t = ticksOf(from); t <= ticksOf(until); t += periodSeconds * oneSecond) {
            const SYSTEMTIME now = timeOf(t);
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
    void tick(const SYSTEMTIME& now)
    {
        FixedLocalTime::set(now);
        const HANDLE before = announcerThread.load();
        app_.onTimer(clock_layout::frameTimer);
        EXPECT_EQ(announcerThread.load(), before) << "timer 1 started an announcement at " << text(now);
        app_.onTimer(clock_layout::secondTimer);
    }

    ClockApp& app_;
    AnnouncerRig& rig_;
};

// From 22:59:03 on 4 July to 01:00:59 on 6 July 2023: 27 tops of the hour, two midnights.
TEST(HourlyTrigger, OneAnnouncementPerHourAtTheFirstTickOfMinuteZero)
{
    const SYSTEMTIME from = localTime(2023, 7, 4, 22, 59, 3);
    const SYSTEMTIME until = localTime(2023, 7, 6, 1, 0, 59);
    for (int period : {1, 7}) {
        SCOPED_TRACE("ticks every " + std::to_string(period) + " s");
        AnnouncerRig rig;
        FixedLocalTime clock(from);
        ClockApp app;
        Ticker ticker(app, rig);

        std::vector<Heard> expected;
        for (ULONGLONG top = ticksOf(localTime(2023, 7, 4, 23, 0, 0)); top <= ticksOf(until); top += 3600 * oneSecond) {
            const ULONGLONG step = period * oneSecond;
            const ULONGLONG firstTick = ticksOf(from) + (top - ticksOf(from) + step - 1) / step * step;
            expected.push_back({text(timeOf(firstTick)), hourlySentence(timeOf(top).wHour)});
        }
        ASSERT_EQ(expected.size(), 27u);
        EXPECT_EQ(ticker.run(from, until, period), expected);
    }
}

TEST(HourlyTrigger, AClockStartedInMinuteZeroAnnouncesAtItsFirstTick)
{
    AnnouncerRig rig;
    FixedLocalTime clock(localTime(2023, 7, 5, 9, 0, 20));
    ClockApp app;
    Ticker ticker(app, rig);
    const std::vector<Heard> expected = {{"2023-07-05 09:00:20", hourlySentence(9)}};
    EXPECT_EQ(ticker.run(localTime(2023, 7, 5, 9, 0, 20), localTime(2023, 7, 5, 9, 5, 0), 1), expected);
}

TEST(HourlyTrigger, AnHourThatFallsDueWhileBusyIsLost)
{
    AnnouncerRig rig;
    FixedLocalTime clock(localTime(2023, 7, 5, 9, 0, 0));
    ClockApp app;
    Ticker ticker(app, rig);

    // Started in minute 0 with the greeting still playing at the first tick of timer 2.
    rig.hold();
    startAnnouncement(greetingAnnouncement);
    ASSERT_TRUE(rig.waitForClip());
    ticker.runWhileBusy(localTime(2023, 7, 5, 9, 0, 1), localTime(2023, 7, 5, 9, 0, 30));
    rig.release();
    ASSERT_TRUE(waitUntilAnnouncerIdle());
    EXPECT_EQ(rig.takePlayed().size(), 7u) << "only the greeting was heard";
    EXPECT_EQ(ticker.run(localTime(2023, 7, 5, 9, 0, 31), localTime(2023, 7, 5, 10, 59, 58), 1),
              (std::vector<Heard>{{"2023-07-05 10:00:00", hourlySentence(10)}}));

    // A click just before 11:00 whose time announcement plays across the top of the hour.
    rig.hold();
    startAnnouncement(timeAnnouncement);
    ASSERT_TRUE(rig.waitForClip());
    ticker.runWhileBusy(localTime(2023, 7, 5, 10, 59, 59), localTime(2023, 7, 5, 11, 0, 2));
    rig.release();
    ASSERT_TRUE(waitUntilAnnouncerIdle());
    EXPECT_EQ(rig.takePlayed().size(), 3u) << "only the time announcement was heard";
    EXPECT_EQ(ticker.run(localTime(2023, 7, 5, 11, 0, 3), localTime(2023, 7, 5, 12, 0, 10), 1),
              (std::vector<Heard>{{"2023-07-05 12:00:00", hourlySentence(12)}}));
}

}  // namespace
