#include "voice/announcer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/voice/announcer_rig.h"

namespace {

std::vector<std::string> clipFiles(std::initializer_list<const char*> names)
{
    std::vector<std::string> files;
    for (const char* name : names) files.push_back(std::string("sound\\") + name + ".wav");
    return files;
}

// A sentence is chosen from one reading of the clock: a clock that moves on during the
// sentence must not change it.
void moveTheClockOn() { FixedLocalTime::set(localTime(2030, 2, 14, 13, 45, 0)); }

struct SentenceCase {
    const char* what;
    AnnouncementRoutine routine;
    SYSTEMTIME time;
    std::vector<std::string> clips;
};

// 5 July 2023 is a Wednesday.
const SentenceCase sentenceCases[] = {
    {"greeting 05:59", greetingAnnouncement, localTime(2023, 7, 5, 5, 59, 59),
     clipFiles({"05_もう真夜中ですよ", "32_7月", "42_5日", "21_水曜日", "69_平日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"greeting 06:30, no greeting clip", greetingAnnouncement, localTime(2023, 7, 5, 6, 30, 0),
     clipFiles({"32_7月", "42_5日", "21_水曜日", "69_平日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"greeting 07:00", greetingAnnouncement, localTime(2023, 7, 5, 7, 0, 0),
     clipFiles({"02_おはようございます", "32_7月", "42_5日", "21_水曜日", "69_平日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"greeting 11:59", greetingAnnouncement, localTime(2023, 7, 5, 11, 59, 59),
     clipFiles({"02_おはようございます", "32_7月", "42_5日", "21_水曜日", "69_平日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"greeting 12:00", greetingAnnouncement, localTime(2023, 7, 5, 12, 0, 0),
     clipFiles({"03_こんにちは", "32_7月", "42_5日", "21_水曜日", "69_平日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"greeting 16:59", greetingAnnouncement, localTime(2023, 7, 5, 16, 59, 59),
     clipFiles({"03_こんにちは", "32_7月", "42_5日", "21_水曜日", "69_平日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"greeting 17:00", greetingAnnouncement, localTime(2023, 7, 5, 17, 0, 0),
     clipFiles({"04_こんばんは", "32_7月", "42_5日", "21_水曜日", "69_平日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"greeting 23:59", greetingAnnouncement, localTime(2023, 7, 5, 23, 59, 59),
     clipFiles({"04_こんばんは", "32_7月", "42_5日", "21_水曜日", "69_平日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"greeting 00:00", greetingAnnouncement, localTime(2023, 7, 5, 0, 0, 0),
     clipFiles({"05_もう真夜中ですよ", "32_7月", "42_5日", "21_水曜日", "69_平日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"greeting Saturday 1 January, a national holiday", greetingAnnouncement, localTime(2022, 1, 1, 9, 15, 0),
     clipFiles({"02_おはようございます", "26_1月", "38_1日", "24_土曜日", "71_祭日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"greeting Saturday 8 January", greetingAnnouncement, localTime(2022, 1, 8, 9, 15, 0),
     clipFiles({"02_おはようございます", "26_1月", "45_8日", "24_土曜日", "70_休日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"greeting Monday 10 January, Coming of Age Day", greetingAnnouncement, localTime(2022, 1, 10, 9, 15, 0),
     clipFiles({"02_おはようございます", "26_1月", "47_10日", "19_月曜日", "71_祭日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"greeting Monday 2 January, a substitute holiday", greetingAnnouncement, localTime(2023, 1, 2, 9, 15, 0),
     clipFiles({"02_おはようございます", "26_1月", "39_2日", "19_月曜日", "70_休日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"greeting Sunday 31 December", greetingAnnouncement, localTime(2023, 12, 31, 20, 0, 0),
     clipFiles({"04_こんばんは", "37_12月", "68_31日", "25_日曜日", "70_休日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"greeting Monday", greetingAnnouncement, localTime(2023, 7, 3, 13, 0, 0),
     clipFiles({"03_こんにちは", "32_7月", "40_3日", "19_月曜日", "69_平日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"greeting Friday", greetingAnnouncement, localTime(2023, 7, 7, 13, 0, 0),
     clipFiles({"03_こんにちは", "32_7月", "44_7日", "23_金曜日", "69_平日", "73_だよ", "10_今日もよろしくおねがいします"})},
    {"hourly 00:00", hourlyAnnouncement, localTime(2023, 7, 5, 0, 0, 0), clipFiles({"124_0H", "72_です"})},
    {"hourly 15:00", hourlyAnnouncement, localTime(2023, 7, 5, 15, 0, 0), clipFiles({"115_15H", "72_です"})},
    {"hourly 23:00", hourlyAnnouncement, localTime(2023, 7, 5, 23, 0, 0), clipFiles({"123_23H", "72_です"})},
    {"time 00:00", timeAnnouncement, localTime(2023, 7, 5, 0, 0, 0), clipFiles({"124_0H", "184_60", "72_です"})},
    {"time 00:07", timeAnnouncement, localTime(2023, 7, 5, 0, 7, 0), clipFiles({"124_0H", "131_07", "72_です"})},
    {"time 15:00", timeAnnouncement, localTime(2023, 7, 5, 15, 0, 0), clipFiles({"115_15H", "184_60", "72_です"})},
    {"time 23:59", timeAnnouncement, localTime(2023, 7, 5, 23, 59, 59), clipFiles({"123_23H", "183_59", "72_です"})},
};

TEST(Announcements, EachWorkerSpeaksItsSentenceClipByClip)
{
    AnnouncerRig rig;
    rig.afterEachClip(moveTheClockOn);
    const DWORD mainThread = GetCurrentThreadId();
    for (const SentenceCase& c : sentenceCases) {
        SCOPED_TRACE(c.what);
        FixedLocalTime clock(c.time);
        startAnnouncement(c.routine);
        ASSERT_TRUE(waitUntilAnnouncerIdle());
        const std::vector<PlayedClip> played = rig.takePlayed();
        std::vector<std::string> names;
        for (const PlayedClip& clip : played) {
            names.push_back(utf8FromShiftJis(clip.path));
            EXPECT_NE(clip.thread, mainThread) << "played on the main thread";
            EXPECT_EQ(clip.thread, played.front().thread) << "one worker plays the whole sentence";
            EXPECT_TRUE(clip.markerIsPlayer) << "announcerThread does not name the playing worker";
            EXPECT_TRUE(clip.lockHeld) << "played without announcementLock";
        }
        EXPECT_EQ(names, c.clips);
    }
}

TEST(Announcements, TriggersWhileAWorkerExistsAreDropped)
{
    AnnouncerRig rig;
    FixedLocalTime clock(localTime(2023, 7, 5, 15, 0, 0));
    rig.hold();
    startAnnouncement(timeAnnouncement);
    ASSERT_TRUE(rig.waitForClip());
    const HANDLE busy = announcerThread.load();
    ASSERT_NE(busy, nullptr);

    startAnnouncement(greetingAnnouncement);
    startAnnouncement(hourlyAnnouncement);
    startAnnouncement(timeAnnouncement);
    EXPECT_EQ(announcerThread.load(), busy);
    // The worker holds the lock for its whole sentence.
    EXPECT_FALSE(TryEnterCriticalSection(&announcementLock));

    rig.release();
    ASSERT_TRUE(waitUntilAnnouncerIdle());
    EXPECT_EQ(rig.takePlayedNames(), clipFiles({"115_15H", "184_60", "72_です"}));

    // Once idle, the next trigger is heard, and nothing dropped earlier comes back with it.
    startAnnouncement(hourlyAnnouncement);
    ASSERT_TRUE(waitUntilAnnouncerIdle());
    EXPECT_EQ(rig.takePlayedNames(), clipFiles({"115_15H", "72_です"}));
    ASSERT_TRUE(TryEnterCriticalSection(&announcementLock));
    LeaveCriticalSection(&announcementLock);
}

bool isOpenHandle(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

// Wine answers GetProcessHandleCount with 0, so each worker is followed instead: its thread
// must end, and the handle it was started with must be closed by then.
TEST(Announcements, ManyAnnouncementsLeaveNoThreadHandleOpen)
{
    AnnouncerRig rig;
    FixedLocalTime clock(localTime(2023, 7, 5, 15, 0, 0));
    // The probe itself tells an open handle from a closed one.
    const HANDLE probeHandle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(isOpenHandle(probeHandle));
    CloseHandle(probeHandle);
    ASSERT_FALSE(isOpenHandle(probeHandle));

    const AnnouncementRoutine routines[] = {greetingAnnouncement, hourlyAnnouncement, timeAnnouncement};
    constexpr int announcements = 90;
    for (int i = 0; i < announcements; ++i) {
        SCOPED_TRACE("announcement " + std::to_string(i));
        rig.hold();
        startAnnouncement(routines[i % 3]);
        // The worker is held in its first clip, so this trigger finds it and is dropped.
        startAnnouncement(routines[(i + 1) % 3]);
        rig.release();
        ASSERT_TRUE(waitUntilAnnouncerIdle());
        const std::vector<WorkerSeen> workers = rig.takeWorkers();
        ASSERT_EQ(workers.size(), 1u);
        const WorkerSeen& worker = workers.front();
        EXPECT_EQ(WaitForSingleObject(worker.copy, 5000), WAIT_OBJECT_0) << "the worker's thread did not end";
        // Nothing else opens a handle meanwhile, so the value cannot have been given out again.
        EXPECT_FALSE(isOpenHandle(worker.marker)) << "the worker left its thread handle open";
        CloseHandle(worker.copy);
    }
    EXPECT_EQ(announcerThread.load(), nullptr);
    // 30 of each: 7 + 2 + 3 clips, and none of the dropped ones.
    EXPECT_EQ(rig.takePlayed().size(), static_cast<size_t>(30 * (7 + 2 + 3)));
}

// The clock ends its voice before its process ends: the sentence stops at the clip being
// spoken, and the worker has ended once the call returns, whether the clip had begun or was
// still being set up.
TEST(Announcements, EndingCutsTheSentenceShortAndOutwaitsItsWorker)
{
    enum class Moment { beforeThePlayer, whileSetUp, inTheClip };
    struct EndCase {
        const char* what;
        Moment moment;
    };
    const EndCase cases[] = {
        {"before the worker reached the player", Moment::beforeThePlayer},
        {"while the first clip is set up", Moment::whileSetUp},
        {"inside the first clip", Moment::inTheClip},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        AnnouncerRig rig;
        FixedLocalTime clock(localTime(2023, 7, 5, 15, 0, 0));
        rig.setUpTime(c.moment == Moment::whileSetUp ? 150 : 0);
        rig.hold();
        startAnnouncement(greetingAnnouncement);
        if (c.moment == Moment::whileSetUp) {
            ASSERT_TRUE(rig.waitForEntry());
        }
        if (c.moment == Moment::inTheClip) {
            ASSERT_TRUE(rig.waitForClip());
        }
        const HANDLE marker = announcerThread.load();
        ASSERT_NE(marker, nullptr);
        HANDLE worker = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), marker, GetCurrentProcess(), &worker, SYNCHRONIZE, FALSE, 0));

        EXPECT_TRUE(endAnnouncement());
        EXPECT_EQ(WaitForSingleObject(worker, 0), WAIT_OBJECT_0) << "the worker outlived the end of the voice";
        CloseHandle(worker);
        EXPECT_EQ(announcerThread.load(), nullptr);
        EXPECT_LE(rig.takePlayed().size(), 1u) << "the sentence went on after the cut";
        // A cut that came before the clip had begun was not the last.
        if (c.moment == Moment::whileSetUp) {
            EXPECT_GT(rig.cutsHeard(), 1);
        }
        ASSERT_TRUE(TryEnterCriticalSection(&announcementLock));
        LeaveCriticalSection(&announcementLock);

        // The next announcement is heard in full.
        rig.setUpTime(0);
        rig.release();
        startAnnouncement(timeAnnouncement);
        ASSERT_TRUE(waitUntilAnnouncerIdle());
        EXPECT_EQ(rig.takePlayedNames(), clipFiles({"115_15H", "184_60", "72_です"}));
    }
}

// A clip that no cut ends (a file that never comes) does not keep the clock from ending.
TEST(Announcements, EndingGivesUpOnAWorkerStuckInItsClip)
{
    AnnouncerRig rig;
    FixedLocalTime clock(localTime(2023, 7, 5, 15, 0, 0));
    rig.ignoreCuts();
    rig.hold();
    startAnnouncement(timeAnnouncement);
    ASSERT_TRUE(rig.waitForClip());
    const DWORD start = GetTickCount();
    EXPECT_FALSE(endAnnouncement()) << "a worker still in its clip counted as ended";
    const DWORD waited = GetTickCount() - start;
    EXPECT_GE(waited, announcer::endWait - announcer::cutPeriod);
    EXPECT_GT(rig.cutsHeard(), 1) << "the clip was cut only once";
    rig.release();
    ASSERT_TRUE(waitUntilAnnouncerIdle());
}

// A cut that itself waits for the stuck clip (the platform's does, on a sound device that
// stalls) does not hold the ending past its bound either.
TEST(Announcements, EndingGivesUpOnACutThatWaitsForTheClip)
{
    AnnouncerRig rig;
    FixedLocalTime clock(localTime(2023, 7, 5, 15, 0, 0));
    rig.ignoreCuts();
    rig.cutsWait();
    rig.hold();
    startAnnouncement(timeAnnouncement);
    ASSERT_TRUE(rig.waitForClip());
    const DWORD start = GetTickCount();
    EXPECT_FALSE(endAnnouncement());
    const DWORD waited = GetTickCount() - start;
    EXPECT_LE(waited, announcer::endWait + announcer::cutterWait + 500);
    EXPECT_GE(rig.cutsHeard(), 1);
    rig.release();
    ASSERT_TRUE(waitUntilAnnouncerIdle());
}

}  // namespace
