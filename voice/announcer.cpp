#include "voice/announcer.h"

#include <mmsystem.h>
#include <process.h>

#include "common/local_time.h"
#include "voice/voice_clips.h"

std::atomic<HANDLE> announcerThread{nullptr};
CRITICAL_SECTION announcementLock;

namespace {

// Synchronous, and the platform's default sound stands in for a clip it cannot play.
void platformPlayer(const char* path) { PlaySoundA(path, nullptr, SND_FILENAME); }

std::atomic<announcer::ClipPlayer> clipPlayer{platformPlayer};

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

void speak(SentenceBuilder build)
{
    EnterCriticalSection(&announcementLock);
    SYSTEMTIME now{};
    readLocalTime(now);
    const announcer::Sentence sentence = build(now);
    const announcer::ClipPlayer play = clipPlayer.load();
    for (int i = 0; i < sentence.count; ++i) play(VoiceClipTable::clipPath(sentence.clips[i]));
    LeaveCriticalSection(&announcementLock);

    CloseHandle(announcerThread.exchange(nullptr));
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
    const bool weekend = time.wDayOfWeek == 0 || time.wDayOfWeek == 6;
    add(sentence, weekend ? VoiceClipTable::dayOff : VoiceClipTable::workingDay);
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

void announcer::setClipPlayer(ClipPlayer player) { clipPlayer.store(player ? player : platformPlayer); }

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
    // Marked busy before the worker can run, so only the worker clears the mark.
    announcerThread.store(thread);
    ResumeThread(thread);
}
