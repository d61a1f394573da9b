// Frame cost of the clock against the bare floor of the same run: one StretchDIBits of the
// background to 110 x 110 plus one 110 x 110 BitBlt. Also splits a frame into its pieces, to
// show where the time goes. Prints one table; run it from an empty folder (it writes its
// background pictures there).
//
//   frame_bench.exe [frames-per-round] [rounds] [shown]
//
// With "shown" the window is on the screen, so the copy to it goes through the platform's
// window surface as in the real program; otherwise it stays hidden.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/clock_app.h"
#include "app/window_proc.h"
#include "common/local_time.h"
#include "common/win_handles.h"
#include "render/analog_face.h"
#include "render/digital_face.h"
#include "render/face_font.h"
#include "render/sprite_button.h"
#include "resources/resource_ids.h"
#include "tests/support/hidden_clock.h"
#include "tests/support/picture_files.h"
#include "voice/announcer.h"

namespace {

constexpr double frameGoal = 3.0;
constexpr int frameSide = 110;

struct Background {
    const wchar_t* file;
    int width;
    int height;
};

constexpr Background backgrounds[] = {{L"bench110.bmp", 110, 110}, {L"bench640.bmp", 640, 480}};

// A 24-bit bottom-up BMP with a pattern that changes along both axes, so the stretch cannot
// take a short cut through uniform rows.
bool writeBmp(const wchar_t* path, int width, int height)
{
    return test_pictures::writeWholeFile(path, test_pictures::bmpFile(width, height, 24, [=](int x, int y) {
        return RGB((x ^ y) & 0xFF, y * 255 / height, x * 255 / width);
    }));
}

double ticksPerMicrosecond()
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1e6;
}

// Microseconds per call of one batch of calls.
double timeBatch(const std::function<void()>& work, int count, double perMicrosecond)
{
    LARGE_INTEGER start{}, end{};
    QueryPerformanceCounter(&start);
    for (int i = 0; i < count; ++i) work();
    QueryPerformanceCounter(&end);
    return static_cast<double>(end.QuadPart - start.QuadPart) / perMicrosecond / count;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Every measured case gets one batch per round, the rounds interleaved, so a slow patch of
// the machine touches every case alike; each figure is the median over the rounds.
struct Case {
    std::string name;
    std::function<void()> work;
    std::vector<double> perCall;
};

void runRounds(std::vector<Case>& cases, int count, int rounds, double perMicrosecond)
{
    for (Case& c : cases) timeBatch(c.work, count / 4 + 1, perMicrosecond);  // warm caches
    for (int r = 0; r < rounds; ++r)
        for (Case& c : cases) c.perCall.push_back(timeBatch(c.work, count, perMicrosecond));
}


void setClockType(int wanted)
{
    if ((theClockApp->currentClockType() != 0) != (wanted != 0)) theClockApp->toggleClockType();
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const bool shown = argc > 3 && std::strcmp(argv[3], "shown") == 0;

    for (const Background& b : backgrounds)
        if (!writeBmp(b.file, b.width, b.height)) {
            std::printf("cannot write %ls\n", b.file);
            return 1;
        }
    // The clock's own start-up loads the first of them as its stored background.
    backgroundKey.writeString(settings::fileValue, backgrounds[0].file);
    optionKey.writeDword(settings::clockTypeValue, 0);

    HiddenClock hidden(nullptr, shown ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (!hidden.made()) {
        std::printf("the clock window could not be made\n");
        return 1;
    }
    // The first frame starts the greeting; there is no sound folder here, so it ends at once.
    theClockApp->renderFrame();
    HiddenClock::waitForVoice();

    const double perMicrosecond = ticksPerMicrosecond();
    const HDC compositing = theClockApp->compositingSurfaceDC();
    const RECT frame{0, 0, frameSide, frameSide};

    // Stand-alone copies of the faces and the button, for the breakdown of a frame.
    GdiObject<HFONT> digitalFont(createFaceFont());
    DigitalFace digital;
    digital.setFont(digitalFont.get(), 0);
    AnalogFace analog;
    analog.createFont();
    SpriteButton button;
    button.load(IDB_BUTTON_RAISED, IDB_BUTTON_PRESSED);
    button.setPosition(clock_layout::buttonPosition.x, clock_layout::buttonPosition.y);

    std::printf("Frame cost (%s window, %d rounds of %d frames, median per frame)\n", shown ? "shown" : "hidden",
                rounds, count);
    std::printf("  %-34s %10s %10s %8s %10s %s\n", "case", "floor us", "frame us", "ratio", "goal", "met");
    bool allMet = true;
    std::vector<std::string> breakdown;
    for (const Background& b : backgrounds) {
        if (!theClockApp->setBackground(b.file)) {
            std::printf("cannot load %ls\n", b.file);
            return 1;
        }
        const PictureSurface24& picture = theClockApp->backgroundPicture();
        std::vector<Case> cases;
        cases.push_back({"floor", [&] {
                             WindowDC window(mainWindowHandle);
                             StretchDIBits(compositing, 0, 0, frameSide, frameSide, 0, 0, picture.width(),
                                           picture.height(), picture.bits(), picture.bitmapInfo(), DIB_RGB_COLORS,
                                           SRCCOPY);
                             BitBlt(window.get(), 0, 0, frameSide, frameSide, compositing, 0, 0, SRCCOPY);
                         }, {}});
        cases.push_back({"digital", [&] { setClockType(0); theClockApp->renderFrame(); }, {}});
        cases.push_back({"analog", [&] { setClockType(1); theClockApp->renderFrame(); }, {}});
        // The pieces of a frame, one by one.
        cases.push_back({"stretch", [&] {
                             SetStretchBltMode(compositing, COLORONCOLOR);
                             StretchDIBits(compositing, 0, 0, frameSide, frameSide, 0, 0, picture.width(),
                                           picture.height(), picture.bits(), picture.bitmapInfo(), DIB_RGB_COLORS,
                                           SRCCOPY);
                         }, {}});
        cases.push_back({"digital face", [&] { digital.draw(compositing, frame); }, {}});
        cases.push_back({"analog face", [&] { analog.draw(compositing, frame); }, {}});
        cases.push_back({"button", [&] { button.draw(compositing, frame); }, {}});
        cases.push_back({"present", [&] {
                             {
                                 WindowDC window(mainWindowHandle);
                                 BitBlt(window.get(), 0, 0, frameSide, frameSide, compositing, 0, 0, SRCCOPY);
                             }
                             GdiFlush();
                         }, {}});
        // Single platform calls as the faces make them.
        cases.push_back({"one text out", [&] {
                             Selection selected(compositing, digitalFont.get());
                             ExtTextOutA(compositing, 8, 92, 0, nullptr, "12:34:56", 8, nullptr);
                         }, {}});
        cases.push_back({"one digit out", [&] {
                             Selection selected(compositing, digitalFont.get());
                             ExtTextOutA(compositing, 8, 92, 0, nullptr, "7", 1, nullptr);
                         }, {}});
        cases.push_back({"font select", [&] { Selection selected(compositing, digitalFont.get()); }, {}});
        cases.push_back({"text extent", [&] {
                             Selection selected(compositing, digitalFont.get());
                             SIZE extent{};
                             GetTextExtentPoint32A(compositing, "12", 2, &extent);
                         }, {}});
        cases.push_back({"flush", [] { GdiFlush(); }, {}});
        cases.push_back({"pen and line", [&] {
                             GdiObject<HPEN> pen(CreatePen(PS_SOLID, 3, 0x00FFFFA0));
                             Selection selected(compositing, pen.get());
                             MoveToEx(compositing, 55, 55, nullptr);
                             LineTo(compositing, 70, 30);
                         }, {}});
        cases.push_back({"local time", [] {
                             SYSTEMTIME now{};
                             readLocalTime(now);
                         }, {}});
        runRounds(cases, count, rounds, perMicrosecond);

        const double floorCost = median(cases[0].perCall);
        for (int i = 1; i <= 2; ++i) {
            const double cost = median(cases[static_cast<size_t>(i)].perCall);
            const double ratio = cost / floorCost;
            const bool met = ratio <= frameGoal;
            allMet = allMet && met;
            char name[64];
            std::snprintf(name, sizeof name, "%s face over %dx%d", cases[static_cast<size_t>(i)].name.c_str(),
                          b.width, b.height);
            std::printf("  %-34s %10.1f %10.1f %7.2fx %9s %s\n", name, floorCost, cost, ratio, "<= 3x",
                        met ? "yes" : "NO");
        }
        char line[256];
        int at = std::snprintf(line, sizeof line, "  %dx%d:", b.width, b.height);
        for (size_t i = 3; i < cases.size(); ++i)
            at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %s %.1f;",
                                cases[i].name.c_str(), median(cases[i].perCall));
        breakdown.push_back(line);
    }
    std::printf("Where a frame's time goes (us per call, same run):\n");
    for (const std::string& line : breakdown) std::printf("%s\n", line.c_str());
    std::printf("frame cost goals %s\n", allMet ? "met" : "NOT met");

    return 0;
}
