#include "voice/announcer.h"

#include <mmsystem.h>
#include <process.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/local_time.h"
#include "common/shift_jis.h"
#include "common/start_folder.h"
#include "common/win_handles.h"
#include "voice/holiday_calendar.h"
#include "voice/voice_clips.h"
#include "voice/wave_chunks.h"

std::atomic<HANDLE> announcerThread{nullptr};
CRITICAL_SECTION announcementLock;

namespace {

// The clips are a few hundred kilobytes; a file far larger is left to the platform to stream.
constexpr LONGLONG largestClipInMemory = 16 * 1024 * 1024;

// The whole file, or nothing when it cannot be opened, is empty, too large to hold or no
// WAVE file.
std::vector<std::uint8_t> readClip(const std::wstring& path)
{
    std::vector<std::uint8_t> data;
    const KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return data;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 && size.QuadPart <= largestClipInMemory) {
        data.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!ReadFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &read, nullptr) ||
            read != data.size() || !wave::fitChunksToSize(data.data(), data.size()))
            data.clear();
    }
    return data;
}

// Synchronous, and the platform's default sound stands in for a clip it cannot play. The
// Shift-JIS name is turned into UTF-16 from 932 and the file read here: the narrow call would
// read the name in the system's code page, and the platform's player may turn even a wide name
// into that code page to open the file (Wine's does), so on any system but a Japanese one the
// clip would not be found. Played from memory, no code page comes between the name and the file.
// The name counts from the start folder, not from the current directory, which the file dialog
// moves, or from the program's folder when the clip is not in the start folder.
void platformPlayer(const char* path)
{
    const std::wstring name = startFolder.locate(wideFromShiftJis(path));
    const std::vector<std::uint8_t> clip = readClip(name);
    if (clip.empty())
        PlaySoundW(name.c_str(), nullptr, SND_FILENAME);
    else
        PlaySoundW(reinterpret_cast<LPCWSTR>(clip.data()), nullptr, SND_MEMORY);
}

// Stops a synchronous clip that another thread plays, once that clip has begun.
void platformCutter() { PlaySoundW(nullptr, nullptr, 0); }

void noCutter() {}

std::atomic<announcer::ClipPlayer> clipPlayer{platformPlayer};
std::atomic<announcer::ClipCutter> clipCutter{platformCutter};
// Set while endAnnouncement waits: the worker speaks no further clip.
std::atomic<bool> cuttingShort{false};
// The main thread's own handle of the latest worker, to wait on at the end; the worker closes
// the one in announcerThread itself.
KernelHandle latestWorker;

// Set while endAnnouncement waits: its cutter cuts the clip again and again.
std::atomic<bool> keepCutting{false};

// On a thread of its own: the platform's cut waits for the clip it cuts to end, and a clip
// stuck in a sound device that stalls never does. A clip that had not begun at one cut is cut
// by a later one.
unsigned __stdcall cutUntilEnded(void*)
{
    while (keepCutting.load()) {
        clipCutter.load()();
        Sleep(announcer::cutPeriod);
    }
    return 0;
}

using SentenceBuilder = announcer::Sentence (*)(const SYSTEMTIME&);

void add(announcer::Sentence& sentence, int clip) { sentence.clips[sentence.count++] = clip; }

int greetingFor(int hour)
{
    if (hour <= 5) return VoiceClipTable::middleOfTheNight;
    if (hour == 6) return -1;  // an hour with no greeting of its own
    if (hour <= 11) return VoiceClipTable::goodMorning;
    if (hour <= 16) return VoiceClipTable::goodAfternoon;
    return VoiceClipTable::goodEvening;
}

int kindOfDayClip(holidays::KindOfDay kind)
{
    switch (kind) {
    case holidays::KindOfDay::nationalHoliday: return VoiceClipTable::nationalHoliday;
    case holidays::KindOfDay::dayOff: return VoiceClipTable::dayOff;
    case holidays::KindOfDay::workingDay: break;
    }
    return VoiceClipTable::workingDay;
}

void speak(SentenceBuilder build)
{
    EnterCriticalSection(&announcementLock);
    SYSTEMTIME now{};
    readLocalTime(now);
    const announcer::Sentence sentence = build(now);
    const announcer::ClipPlayer play = clipPlayer.load();
    for (int i = 0; i < sentence.count && !cuttingShort.load(); ++i) play(VoiceClipTable::clipPath(sentence.clips[i]));
    LeaveCriticalSection(&announcementLock);

    {
        const KernelHandle own(announcerThread.exchange(nullptr));
    }
    _endthreadex(0);
}

}  // namespace

announcer::Sentence announcer::greetingSentence(const SYSTEMTIME& time)
{
    Sentence sentence;
    const int greeting = greetingFor(time.wHour);
    if (greeting >= 0) add(sentence, greeting);
    add(sentence, VoiceClipTable::monthClip(time.wMonth));
    add(sentence, VoiceClipTable::dayClip(time.wDay));
    add(sentence, VoiceClipTable::weekdayClip(time.wDayOfWeek));
    add(sentence, kindOfDayClip(holidays::kindOfDay(time.wYear, time.wMonth, time.wDay)));
    add(sentence, VoiceClipTable::casualEnding);
    add(sentence, VoiceClipTable::closingPhrase);
    return sentence;
}

announcer::Sentence announcer::hourlySentence(const SYSTEMTIME& time)
{
    Sentence sentence;
    add(sentence, VoiceClipTable::hourClip(time.wHour));
    add(sentence, VoiceClipTable::politeEnding);
    return sentence;
}

announcer::Sentence announcer::timeSentence(const SYSTEMTIME& time)
{
    Sentence sentence;
    add(sentence, VoiceClipTable::hourClip(time.wHour));
    add(sentence, VoiceClipTable::minuteClip(time.wMinute));
    add(sentence, VoiceClipTable::politeEnding);
    return sentence;
}

void announcer::setClipPlayer(ClipPlayer player, ClipCutter cutter)
{
    clipPlayer.store(player ? player : platformPlayer);
    clipCutter.store(player ? (cutter ? cutter : noCutter) : platformCutter);
}

unsigned __stdcall greetingAnnouncement(void*)
{
    speak(announcer::greetingSentence);
    return 0;
}

unsigned __stdcall hourlyAnnouncement(void*)
{
    speak(announcer::hourlySentence);
    return 0;
}

unsigned __stdcall timeAnnouncement(void*)
{
    speak(announcer::timeSentence);
    return 0;
}

void startAnnouncement(AnnouncementRoutine routine)
{
    if (announcerThread.load()) return;
    const auto thread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, routine, nullptr, CREATE_SUSPENDED, nullptr));
    if (!thread) return;
    // Copied while the worker cannot run yet, so cannot have closed its handle.
    HANDLE copy = nullptr;
    latestWorker.reset(
        DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0) ? copy : nullptr);
    // Marked busy before the worker can run, so only the worker clears the mark.
    announcerThread.store(thread);
    ResumeThread(thread);
}

bool endAnnouncement()
{
    if (!latestWorker) return true;
    cuttingShort.store(true);
    keepCutting.store(true);
    const KernelHandle cutter(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, cutUntilEnded, nullptr, 0, nullptr)));
    const bool ended = WaitForSingleObject(latestWorker.get(), announcer::endWait) != WAIT_TIMEOUT;
    keepCutting.store(false);
    // A cutter still inside the platform's cut waits for a clip that does not end: it is left to
    // the end of the process, as the worker is.
    const bool cutterEnded = !cutter || WaitForSingleObject(cutter.get(), announcer::cutterWait) != WAIT_TIMEOUT;
    latestWorker.reset();
    cuttingShort.store(false);
    return ended && cutterEnded;
}

AnnouncementLockOwner::AnnouncementLockOwner() { InitializeCriticalSection(&announcementLock); }

AnnouncementLockOwner::~AnnouncementLockOwner()
{
    if (!announcerThread.load()) DeleteCriticalSection(&announcementLock);
}
