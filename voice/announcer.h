#pragma once

#include <windows.h>

#include <atomic>

// The thread of the announcement being spoken, or null. Set only by startAnnouncement,
// cleared only by the worker itself.
extern std::atomic<HANDLE> announcerThread;
// Held by a worker for its whole sentence; the main thread never takes it. Made and deleted
// only by an AnnouncementLockOwner.
extern CRITICAL_SECTION announcementLock;

// The announcement lock for this object's life: made at its construction, deleted at its end
// unless a worker still exists, which may still take it; the end of the process ends both.
class AnnouncementLockOwner {
public:
    AnnouncementLockOwner();
    ~AnnouncementLockOwner();
    AnnouncementLockOwner(const AnnouncementLockOwner&) = delete;
    AnnouncementLockOwner& operator=(const AnnouncementLockOwner&) = delete;
};

using AnnouncementRoutine = unsigned(__stdcall*)(void*);

unsigned __stdcall greetingAnnouncement(void*);
unsigned __stdcall hourlyAnnouncement(void*);
unsigned __stdcall timeAnnouncement(void*);

// Starts the routine on a worker of its own; dropped while another worker exists. Called on
// the main thread only, as is endAnnouncement.
void startAnnouncement(AnnouncementRoutine routine);

// Cuts the sentence being spoken short and waits for its worker to end, at most
// announcer::endWait, cutting on another thread (the platform's cut itself may wait): before
// the process ends, since the platform tears its sound down under a worker that is still inside
// the player (it may be setting up the sound device) and can crash doing so. A worker stuck longer, say reading a clip that never comes, is left to the
// end of the process. Later announcements speak in full again. True when no worker is left.
bool endAnnouncement();

namespace announcer {

inline constexpr int maxSentenceClips = 8;

// How long endAnnouncement waits for the worker, in milliseconds, and how often meanwhile it
// cuts the clip again (one that had not begun at the first cut). A closed clock ends within 3 s
// whatever its sound device does: this wait, and then the process's end, fit in it.
inline constexpr DWORD endWait = 2000;
inline constexpr DWORD cutPeriod = 20;
// How long endAnnouncement then waits for its cutter to come back from the platform's cut.
inline constexpr DWORD cutterWait = 200;

struct Sentence {
    int clips[maxSentenceClips];
    int count = 0;
};

Sentence greetingSentence(const SYSTEMTIME& time);
Sentence hourlySentence(const SYSTEMTIME& time);
Sentence timeSentence(const SYSTEMTIME& time);

// Plays one clip, named by its Shift-JIS path, to its end, unless the cutter, called on another
// thread, ends it sooner. Tests put a recorder in place of the platform's player, with a cutter
// or none; a null player restores the platform's, with its cutter.
using ClipPlayer = void (*)(const char* path);
using ClipCutter = void (*)();
void setClipPlayer(ClipPlayer player, ClipCutter cutter = nullptr);

}  // namespace announcer
