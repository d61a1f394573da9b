#pragma once

#include <windows.h>

#include <atomic>

// The thread of the announcement being spoken, or null. Set only by startAnnouncement,
// cleared only by the worker itself.
extern std::atomic<HANDLE> announcerThread;
// Held by a worker for its whole sentence; the main thread never takes it.
extern CRITICAL_SECTION announcementLock;

using AnnouncementRoutine = unsigned(__stdcall*)(void*);

unsigned __stdcall greetingAnnouncement(void*);
unsigned __stdcall hourlyAnnouncement(void*);
unsigned __stdcall timeAnnouncement(void*);

// Starts the routine on a worker of its own; dropped while another worker exists.
void startAnnouncement(AnnouncementRoutine routine);

namespace announcer {

inline constexpr int maxSentenceClips = 8;

struct Sentence {
    int clips[maxSentenceClips];
    int count = 0;
};

Sentence greetingSentence(const SYSTEMTIME& time);
Sentence hourlySentence(const SYSTEMTIME& time);
Sentence timeSentence(const SYSTEMTIME& time);

// Plays one clip, named by its Shift-JIS path, to its end. Tests put a recorder in place of the
// platform's player; null restores it.
using ClipPlayer = void (*)(const char* path);
void setClipPlayer(ClipPlayer player);

}  // namespace announcer
