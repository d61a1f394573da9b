// Composes a long run of frames in a hidden clock, the way weeks of running would, and prints
// what the process has left of the platform's finite tables and of its memory before and
// after. Fails (exit code 1) when the run used up handles or memory.
//
// usage: frame_soak [FRAMES] [PICTURE_FOLDER] [--pause]
//   FRAMES          frames to compose (default 1000000)
//   PICTURE_FOLDER  extra backgrounds (GIF, JPEG) mixed in with the generated BMPs
//   --pause         wait for a line on standard input after each set of figures
#include <windows.h>
#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/clock_app.h"
#include "tests/support/footprint.h"
#include "tests/support/hidden_clock.h"
#include "tests/support/picture_files.h"
#include "tests/support/system_handles.h"
#include "tests/support/test_support.h"
#include "app/window_proc.h"
#include "voice/announcer.h"

namespace {

// Allowed change over the run, after the warm-up has filled the platform's caches.
constexpr long gdiHeadroomSlack = 0;
constexpr long kernelHandleSlack = 0;
constexpr std::int64_t heapGrowthLimit = 256 * 1024;
constexpr std::int64_t workingSetGrowthLimit = 4 * 1024 * 1024;

// No more than this many pens are made when measuring, so a platform with no limit ends too.

constexpr long long faceToggleEvery = 10;
constexpr long long pressEvery = 50;
constexpr long long releaseAfter = 25;
constexpr long long backgroundEvery = 3000;
constexpr long long fontEvery = 4000;
constexpr long long messagesEvery = 1000;

void noClip(const char*) {}

using Figures = Footprint;

Figures measure() { return footprint(); }

void print(const char* when, const Figures& f)
{
    std::printf("%-8s gdi_headroom=%ld kernel_handles=%ld heap_bytes=%lld working_set=%lld pagefile_usage=%lld\n",
                when, f.gdiHeadroom, f.kernelHandles, static_cast<long long>(f.heapBytes),
                static_cast<long long>(f.workingSet), static_cast<long long>(f.pagefileUsage));
    std::fflush(stdout);
}

// With --pause, a driver outside the process reads the kernel's view of it (threads, resident
// set, open files) at the moments the figures are taken.
void pauseFor(bool pause, const char* when)
{
    if (!pause) return;
    std::printf("paused %s\n", when);
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) return;
}

// A BMP file of the given size and depth, with a palette below 16 bits, its pixels a pattern.
bool writeBmp(const std::string& path, int width, int height, int bits)
{
    const unsigned colours = bits <= 8 ? 1u << bits : 1u << 24;
    const auto paint = [=](int x, int y) {
        const unsigned k = ((static_cast<unsigned>(y * width + x) * 2654435761u) >> 8) % colours;
        return bits <= 8 ? RGB(k * 13, k * 91, k * 37) : static_cast<COLORREF>(k);
    };
    return test_pictures::writeWholeFile(widePath(path), test_pictures::bmpFile(width, height, bits, paint));
}

std::vector<std::string> makeBackgrounds(const std::string& folder, const char* extraFolder)
{
    struct Shape {
        int width, height, bits;
    };
    const Shape shapes[] = {{110, 110, 24}, {640, 480, 24}, {37, 19, 8}, {300, 200, 4},
                            {1, 1, 1},      {128, 96, 32},  {800, 600, 16}};
    std::vector<std::string> paths;
    int n = 0;
    for (const Shape& s : shapes) {
        const std::string path = folder + "\\soak" + std::to_string(n++) + ".bmp";
        if (writeBmp(path, s.width, s.height, s.bits)) paths.push_back(path);
    }
    if (extraFolder) {
        WIN32_FIND_DATAA found{};
        const std::string pattern = std::string(extraFolder) + "\\*";
        HANDLE search = FindFirstFileA(pattern.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    paths.push_back(std::string(extraFolder) + "\\" + found.cFileName);
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
    }
    return paths;
}

LOGFONTW fontNumber(long long n)
{
    struct Choice {
        const wchar_t* face;
        LONG height;
        LONG weight;
        BYTE italic;
        BYTE underline;
    };
    // A face the platform lacks and an empty one are chosen as well: both still give a font.
    const Choice choices[] = {{L"IPAMincho", -14, FW_BOLD, 0, 0},
                              {L"IPAGothic", 24, FW_NORMAL, 1, 0},
                              {L"Tahoma", 0, FW_NORMAL, 0, 1},
                              {L"", -9, FW_HEAVY, 1, 1},
                              {L"No Such Face At All", 40, FW_THIN, 0, 0}};
    const Choice& c = choices[n % 5];
    LOGFONTW font{};
    lstrcpynW(font.lfFaceName, c.face, LF_FACESIZE);
    font.lfHeight = c.height;
    font.lfWeight = c.weight;
    font.lfItalic = c.italic;
    font.lfUnderline = c.underline;
    return font;
}

void pumpMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}


struct Counters {
    long long faceToggles = 0, presses = 0, backgrounds = 0, backgroundFailures = 0, fonts = 0;
};

void compose(ClockApp& app, long long first, long long count, const std::vector<std::string>& backgrounds,
             Counters& counters)
{
    for (long long i = first; i < first + count; ++i) {
        app.renderFrame();
        if (i % faceToggleEvery == 0) {
            app.toggleClockType();
            ++counters.faceToggles;
        }
        if (i % pressEvery == 0) app.onLeftButtonDown(94, 99);
        if (i % pressEvery == releaseAfter) {
            app.onLeftButtonUp(94, 99);
            ++counters.presses;
        }
        if (i % backgroundEvery == backgroundEvery - 1) {
            const std::string& path = backgrounds[static_cast<size_t>(counters.backgrounds) % backgrounds.size()];
            if (!app.setBackground(widePath(path).c_str())) ++counters.backgroundFailures;
            ++counters.backgrounds;
        }
        if (i % fontEvery == fontEvery - 1) {
            app.applyFont(fontNumber(counters.fonts));
            ++counters.fonts;
        }
        if (i % messagesEvery == 0) pumpMessages();
    }
    // The last background is always a readable one, so the last frames were composed.
    app.setBackground(widePath(backgrounds.front()).c_str());
    app.renderFrame();
    HiddenClock::waitForVoice(INFINITE);
    pumpMessages();
}

}  // namespace

int main(int argc, char** argv)
{
    const long long frames = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const char* extraPictures = nullptr;
    bool pause = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pause") == 0)
            pause = true;
        else
            extraPictures = argv[i];
    }

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string folder = std::string(temp) + "velquin-soak";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::vector<std::string> backgrounds = makeBackgrounds(folder, extraPictures);
    if (backgrounds.empty()) {
        std::printf("could not write the soak backgrounds in %s\n", folder.c_str());
        return 2;
    }
    // The clock starts on a picture it can read, so no message box stops the run.
    backgroundKey.writeString(settings::fileValue, widePath(backgrounds.front()).c_str());
    auto hidden = std::make_unique<HiddenClock>(noClip);
    if (!hidden->made()) {
        std::printf("the hidden clock could not be made\n");
        return 2;
    }
    ClockApp& app = hidden->app();

    // One whole cycle of backgrounds and fonts first, so the platform's caches are full.
    const long long backgroundCycle = backgroundEvery * static_cast<long long>(backgrounds.size() + 1);
    const long long warmUp = backgroundCycle > fontEvery * 6 ? backgroundCycle : fontEvery * 6;
    Counters counters;
    compose(app, 0, warmUp, backgrounds, counters);
    const Figures before = measure();
    print("before", before);
    pauseFor(pause, "before");
    // A second reading shows how steady the measures are by themselves.
    print("again", measure());

    const DWORD start = GetTickCount();
    compose(app, warmUp, frames, backgrounds, counters);
    const DWORD elapsed = GetTickCount() - start;
    const Figures after = measure();
    print("after", after);
    pauseFor(pause, "after");

    std::printf("frames=%lld warm_up=%lld seconds=%.1f face_toggles=%lld presses=%lld backgrounds=%lld "
                "unreadable_backgrounds=%lld fonts=%lld background_kinds=%zu\n",
                frames, warmUp, elapsed / 1000.0, counters.faceToggles, counters.presses, counters.backgrounds,
                counters.backgroundFailures, counters.fonts, backgrounds.size());
    const long gdiLost = before.gdiHeadroom - after.gdiHeadroom;
    const long handlesGained = after.kernelHandles - before.kernelHandles;
    const std::int64_t heapGrowth = after.heapBytes - before.heapBytes;
    const std::int64_t workingSetGrowth = after.workingSet - before.workingSet;
    std::printf("gdi_headroom_lost=%ld kernel_handles_gained=%ld heap_growth=%lld (limit %lld) "
                "working_set_growth=%lld (limit %lld)\n",
                gdiLost, handlesGained, static_cast<long long>(heapGrowth), static_cast<long long>(heapGrowthLimit),
                static_cast<long long>(workingSetGrowth), static_cast<long long>(workingSetGrowthLimit));

    bool passed = true;
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::printf("FAILED: %s\n", what);
            passed = false;
        }
    };
    check(counters.backgroundFailures == 0, "a generated background did not load");
    check(before.gdiHeadroom > 0 && before.gdiHeadroom < gdiHeadroomCap, "the GDI headroom could not be measured");
    check(gdiLost <= gdiHeadroomSlack, "GDI objects were left behind");
    check(before.kernelHandles > 0, "the kernel handles could not be counted");
    check(handlesGained <= kernelHandleSlack, "kernel handles were left open");
    check(heapGrowth <= heapGrowthLimit, "the heaps grew");
    check(workingSetGrowth <= workingSetGrowthLimit, "the working set grew");
    std::printf("%s\n", passed ? "PASSED" : "FAILED");

    // The clock lets go of its pictures before they are deleted.
    hidden.reset();
    for (const std::string& path : backgrounds)
        if (path.rfind(folder, 0) == 0) DeleteFileA(path.c_str());
    RemoveDirectoryA(folder.c_str());
    return passed ? 0 : 1;
}
