#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "common/win_handles.h"
#include "voice/announcer.h"

// Text in one code page as text in another, through the platform's own converters.
inline std::string convertText(const std::string& text, UINT from, UINT to)
{
    const int wideLength = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                               nullptr, 0);
    if (wideLength <= 0) return "<not valid in code page " + std::to_string(from) + ">";
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), wide.data(), wideLength);
    const int length = WideCharToMultiByte(to, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(to, 0, wide.data(), wideLength, converted.data(), length, nullptr, nullptr);
    return converted;
}

inline constexpr UINT shiftJis = 932;
inline std::string utf8FromShiftJis(const std::string& text) { return convertText(text, shiftJis, CP_UTF8); }
inline std::string shiftJisFromUtf8(const std::string& text) { return convertText(text, CP_UTF8, shiftJis); }

inline bool waitUntilAnnouncerIdle(DWORD timeoutMs = 10000)
{
    const DWORD start = GetTickCount();
    while (announcerThread.load()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(1);
    }
    return true;
}

// One clip as the announcer handed it to the player, with what the player saw around it.
struct PlayedClip {
    std::string path;         // as given: Shift-JIS
    DWORD thread = 0;         // the thread that played it
    bool markerIsPlayer = false;  // announcerThread named the playing thread
    bool lockHeld = false;        // the playing thread owned announcementLock
};

// A worker as the player first met it: the handle in announcerThread, and a copy of it that the
// rig owns, which outlives the worker's own.
struct WorkerSeen {
    DWORD thread = 0;
    HANDLE marker = nullptr;
    HANDLE copy = nullptr;
};

// The announcer with a recorder in place of the platform's player, for one test's life: the
// lock exists, every clip is kept, and while held the worker stays inside its clip, so the
// announcer stays busy until released. As the platform's, its cutter ends a clip once it has
// begun, and not one still being set up.
class AnnouncerRig {
public:
    using AfterClip = void (*)();

    AnnouncerRig()
    {
        current().store(this);
        announcer::setClipPlayer(&AnnouncerRig::play, &AnnouncerRig::cut);
    }

    ~AnnouncerRig()
    {
        SetEvent(released_.get());
        waitUntilAnnouncerIdle();
        // Until the worker's thread has ended, out of the player.
        endAnnouncement();
        announcer::setClipPlayer(nullptr);
        current().store(nullptr);
        for (const WorkerSeen& worker : takeWorkers()) CloseHandle(worker.copy);
    }

    AnnouncerRig(const AnnouncerRig&) = delete;
    AnnouncerRig& operator=(const AnnouncerRig&) = delete;

    // Clips from now on wait in the player until release().
    void hold() { ResetEvent(released_.get()); }
    void release() { SetEvent(released_.get()); }
    // True once a clip has reached the player since the last call.
    bool waitForClip(DWORD timeoutMs = 10000) { return WaitForSingleObject(playing_.get(), timeoutMs) == WAIT_OBJECT_0; }
    // True once a clip has reached the player, begun or still being set up, since the last call.
    bool waitForEntry(DWORD timeoutMs = 10000) { return WaitForSingleObject(entered_.get(), timeoutMs) == WAIT_OBJECT_0; }
    void afterEachClip(AfterClip hook) { afterClip_ = hook; }
    // Each clip takes this long to begin, as one does while the platform sets up its device.
    void setUpTime(DWORD ms) { setUpMs_ = ms; }
    // A held clip that no cut ends, as one stuck reading its file.
    void ignoreCuts() { ignoreCuts_ = true; }
    // A cut that waits for the clip it cuts to end, as the platform's does, until release().
    void cutsWait() { cutsWait_ = true; }
    int cutsHeard() const { return cuts_.load(); }

    std::vector<PlayedClip> takePlayed()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<PlayedClip> taken;
        taken.swap(played_);
        return taken;
    }

    // The caller owns the copies it takes.
    std::vector<WorkerSeen> takeWorkers()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<WorkerSeen> taken;
        taken.swap(workers_);
        return taken;
    }

    // The names played, in UTF-8, for readable comparisons.
    std::vector<std::string> takePlayedNames()
    {
        std::vector<std::string> names;
        for (const PlayedClip& clip : takePlayed()) names.push_back(utf8FromShiftJis(clip.path));
        return names;
    }

private:
    // The player is a plain function, so it finds its rig here.
    static inline std::atomic<AnnouncerRig*> currentRig{nullptr};
    static std::atomic<AnnouncerRig*>& current() { return currentRig; }

    static void play(const char* path)
    {
        AnnouncerRig* rig = current().load();
        if (!rig) return;
        PlayedClip clip;
        clip.path = path;
        clip.thread = GetCurrentThreadId();
        const HANDLE marker = announcerThread.load();
        clip.markerIsPlayer = marker && GetThreadId(marker) == clip.thread;
        clip.lockHeld = reinterpret_cast<DWORD_PTR>(announcementLock.OwningThread) == clip.thread;
        {
            std::lock_guard<std::mutex> guard(rig->mutex_);
            rig->played_.push_back(clip);
            if (marker && (rig->workers_.empty() || rig->workers_.back().thread != clip.thread)) {
                WorkerSeen worker{clip.thread, marker, nullptr};
                DuplicateHandle(GetCurrentProcess(), marker, GetCurrentProcess(), &worker.copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS);
                rig->workers_.push_back(worker);
            }
        }
        SetEvent(rig->entered_.get());
        if (rig->setUpMs_) Sleep(rig->setUpMs_);
        rig->inClip_.store(true);
        SetEvent(rig->playing_.get());
        WaitForSingleObject(rig->released_.get(), 30000);
        rig->inClip_.store(false);
        if (rig->afterClip_) rig->afterClip_();
    }

    static void cut()
    {
        AnnouncerRig* rig = current().load();
        if (!rig) return;
        rig->cuts_.fetch_add(1);
        if (rig->cutsWait_) WaitForSingleObject(rig->released_.get(), 30000);
        if (rig->inClip_.load() && !rig->ignoreCuts_) SetEvent(rig->released_.get());
    }

    // The first member: made before any worker can start, deleted after the last has ended.
    AnnouncementLockOwner lock_;
    KernelHandle released_{CreateEventA(nullptr, TRUE, TRUE, nullptr)};
    KernelHandle playing_{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    KernelHandle entered_{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    AfterClip afterClip_ = nullptr;
    DWORD setUpMs_ = 0;
    bool ignoreCuts_ = false;
    bool cutsWait_ = false;
    std::atomic<bool> inClip_{false};
    std::atomic<int> cuts_{0};
    std::mutex mutex_;
    std::vector<PlayedClip> played_;
    std::vector<WorkerSeen> workers_;
};
