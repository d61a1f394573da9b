// A small Windows program that the tests on the real clock use to look at its window from
// outside and to prepare its registry, the way another program on the desktop could.
//
// usage: velquin_probe COMMAND [ARGS] [COMMAND [ARGS] ...]; one result line per command.
#include <windows.h>
#include <aclapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/support/system_handles.h"

namespace {

const char* const clockKeyPath = "Software\\LumerinStudio";

std::string utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring wide(const char* text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], size);
    return out;
}

void say(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

HWND clockWindow() { return FindWindowA("Window", "VELQUIN"); }

bool pointerIsAt(POINT at)
{
    POINT now{};
    return GetCursorPos(&now) && now.x == at.x && now.y == at.y;
}

// The window's hit-test answer with the pointer at a screen point, as the clock asks the pointer
// rather than the message. The platform moves the pointer in its own time, and a motion of the
// pointer's last place seen late can take it back there: an answer counts only when the pointer
// was at the point before it and still is after it.
LRESULT hitTestWithPointerAt(HWND window, POINT at)
{
    constexpr int attempts = 20;
    constexpr int pollsPerAttempt = 50;
    LRESULT answer = HTNOWHERE;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        SetCursorPos(at.x, at.y);
        for (int poll = 0; poll < pollsPerAttempt && !pointerIsAt(at); ++poll) Sleep(10);
        answer = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
        if (pointerIsAt(at)) break;
    }
    return answer;
}

HWND waitFor(HWND (*find)(), DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND found = find()) return found;
        if (GetTickCount() - start > timeoutMs) return nullptr;
        Sleep(50);
    }
}

HKEY openPath(const char* subkey, bool create)
{
    std::string path = std::string(clockKeyPath) + "\\Velquin";
    if (*subkey) path += std::string("\\") + subkey;
    HKEY key = nullptr;
    const LONG status = create ? RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr)
                               : RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
    return status == ERROR_SUCCESS ? key : nullptr;
}

std::string hex(const BYTE* data, DWORD size)
{
    std::string out;
    char two[3];
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", data[i]);
        out += two;
    }
    return out;
}

std::vector<BYTE> unhex(const char* text)
{
    std::vector<BYTE> out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
        const char two[3] = {text[i], text[i + 1], 0};
        out.push_back(static_cast<BYTE>(std::strtoul(two, nullptr, 16)));
    }
    return out;
}

std::string windowLine(HWND window)
{
    char className[256] = {};
    GetClassNameA(window, className, sizeof className);
    wchar_t title[512] = {};
    GetWindowTextW(window, title, 512);
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    char line[1024];
    std::snprintf(line, sizeof line,
                  "hwnd=%p class=%s style=%08lx exstyle=%08lx rect=%ld,%ld,%ld,%ld client=%ld,%ld origin=%ld,%ld "
                  "visible=%d iconic=%d title=",
                  static_cast<void*>(window), className, static_cast<unsigned long>(GetWindowLongA(window, GWL_STYLE)),
                  static_cast<unsigned long>(GetWindowLongA(window, GWL_EXSTYLE)), outer.left, outer.top,
                  outer.right, outer.bottom, client.right, client.bottom, origin.x, origin.y,
                  IsWindowVisible(window) ? 1 : 0, IsIconic(window) ? 1 : 0);
    return line + utf8(title);
}

std::string rectText(const RECT& rect)
{
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom);
}

BOOL CALLBACK collectWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM out)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(monitor, &info)) *reinterpret_cast<std::string*>(out) += " " + rectText(info.rcWork);
    return TRUE;
}

BOOL CALLBACK collectText(HWND child, LPARAM out)
{
    wchar_t text[512] = {};
    GetWindowTextW(child, text, 512);
    char className[64] = {};
    GetClassNameA(child, className, sizeof className);
    auto& lines = *reinterpret_cast<std::string*>(out);
    lines += std::string(" [") + className + "]" + utf8(text);
    return TRUE;
}

BOOL CALLBACK findEdit(HWND child, LPARAM out)
{
    char className[64] = {};
    GetClassNameA(child, className, sizeof className);
    if (std::strcmp(className, "Edit") != 0 || !IsWindowVisible(child)) return TRUE;
    *reinterpret_cast<HWND*>(out) = child;
    return FALSE;
}

// Top-level windows of a class, visible ones only, in z-order.
std::vector<HWND> windowsOfClass(const char* className)
{
    std::vector<HWND> found;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char name[256] = {};
        GetClassNameA(w, name, sizeof name);
        if (std::strcmp(name, className) == 0 && IsWindowVisible(w)) found.push_back(w);
    }
    return found;
}

// Kernel handles of a process from the system's handle list (GetProcessHandleCount answers 0
// under Wine): all of them, and those of the object type that a thread handle has.
struct HandleCount {
    long all = -1;
    long threads = -1;
};

HandleCount handlesOf(DWORD pid)
{
    // A thread handle of this probe shows which type number threads have.
    HANDLE ownThread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, GetCurrentThreadId());
    std::vector<SystemHandle> handles;
    HandleCount count;
    if (readSystemHandles(handles)) {
        const auto ownValue = static_cast<USHORT>(reinterpret_cast<UINT_PTR>(ownThread));
        int threadType = -1;
        for (const SystemHandle& h : handles)
            if (h.ownerPid == GetCurrentProcessId() && h.value == ownValue) threadType = h.objectType;
        count.all = count.threads = 0;
        for (const SystemHandle& h : handles) {
            if (h.ownerPid != pid) continue;
            ++count.all;
            if (h.objectType == threadType) ++count.threads;
        }
    }
    if (ownThread) CloseHandle(ownThread);
    return count;
}

long threadsOf(DWORD pid)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    long count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == pid) ++count;
    CloseHandle(snapshot);
    return count;
}

// Makes HKCU\Software\LumerinStudio anew in a form the clock cannot use as it expects.
LONG makeHostileMaker(const std::string& form)
{
    RegDeleteTreeA(HKEY_CURRENT_USER, clockKeyPath);
    HKEY key = nullptr;
    if (form == "volatile") {
        // A volatile key holds only volatile children: the clock's keys cannot be made below it.
        const LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, clockKeyPath, 0, nullptr, REG_OPTION_VOLATILE,
                                            KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (key) RegCloseKey(key);
        return status;
    }
    // "read-only": the whole tree exists, but nobody may change anything in it.
    std::string path = std::string(clockKeyPath) + "\\Velquin";
    for (const char* sub : {"", "\\Option", "\\Background", "\\Window", "\\Font", "\\Font\\AnalogClock",
                            "\\Font\\DigitalClock"}) {
        key = openPath(sub, true);
        if (!key) return ERROR_FILE_NOT_FOUND;
        RegCloseKey(key);
    }
    EXPLICIT_ACCESSA readOnly{};
    BuildExplicitAccessWithNameA(&readOnly, const_cast<char*>("EVERYONE"), KEY_READ, SET_ACCESS,
                                 SUB_CONTAINERS_AND_OBJECTS_INHERIT);
    PACL acl = nullptr;
    LONG status = static_cast<LONG>(SetEntriesInAclA(1, &readOnly, nullptr, &acl));
    if (status != ERROR_SUCCESS) return status;
    for (const char* sub : {"\\Font\\DigitalClock", "\\Font\\AnalogClock", "\\Font", "\\Window", "\\Background",
                            "\\Option", "", "..."}) {
        const std::string target = std::strcmp(sub, "...") == 0 ? std::string(clockKeyPath) : path + sub;
        status = static_cast<LONG>(SetNamedSecurityInfoA(const_cast<char*>(("CURRENT_USER\\" + target).c_str()),
                                                         SE_REGISTRY_KEY,
                                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                         nullptr, nullptr, acl, nullptr));
        if (status != ERROR_SUCCESS) break;
    }
    LocalFree(acl);
    return status;
}

// The font the platform draws a kind of text with, from the non-client metrics: "caption",
// "smcaption", "menu", "status" or "message".
bool platformFont(const std::string& kind, LOGFONTW& font)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
    if (kind == "caption") font = metrics.lfCaptionFont;
    else if (kind == "smcaption") font = metrics.lfSmCaptionFont;
    else if (kind == "menu") font = metrics.lfMenuFont;
    else if (kind == "status") font = metrics.lfStatusFont;
    else if (kind == "message") font = metrics.lfMessageFont;
    else return false;
    return true;
}

// "face=NAME missing=U+XXXX,..." for the characters of a text that the font of that kind has
// no glyph for (none: "missing=").
std::string missingGlyphs(const std::string& kind, const std::wstring& text)
{
    LOGFONTW wanted{};
    if (!platformFont(kind, wanted)) return "no font " + kind;
    HFONT font = CreateFontIndirectW(&wanted);
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    std::vector<WORD> glyphs(text.size() + 1);
    const DWORD done = GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                                        GGI_MARK_NONEXISTING_GLYPHS);
    std::string missing;
    for (size_t i = 0; i < text.size(); ++i) {
        if (done != GDI_ERROR && glyphs[i] != 0xFFFF) continue;
        char code[16];
        std::snprintf(code, sizeof code, "%sU+%04X", missing.empty() ? "" : ",", static_cast<unsigned>(text[i]));
        missing += code;
    }
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(font);
    return "face=" + utf8(face) + " missing=" + missing;
}

// The version resource of a program file as Explorer's Properties read it: the fixed numbers,
// the first translation and that translation's strings, tab-separated; "none" without one.
std::string versionLine(const char* path)
{
    const std::wstring file = wide(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<BYTE> data(size);
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return "none";
    auto dotted = [](DWORD high, DWORD low) {
        return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) +
               "." + std::to_string(LOWORD(low));
    };
    std::string line;
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        line += "signature=" + std::to_string(fixed->dwSignature) +
                "\tfile=" + dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS) +
                "\tproduct=" + dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS) +
                "\ttype=" + std::to_string(fixed->dwFileType);
    }
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < 4) return line;
    const WORD* translation = static_cast<const WORD*>(value);
    char language[16];
    std::snprintf(language, sizeof language, "%04x%04x", translation[0], translation[1]);
    line += std::string("\ttranslation=") + language;
    const std::wstring block = L"\\StringFileInfo\\" + wide(language) + L"\\";
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        const std::wstring query = block + name;
        if (VerQueryValueW(data.data(), query.c_str(), &value, &length) && length > 0)
            line += "\t" + utf8(name) + "=" + utf8(static_cast<const wchar_t*>(value));
    }
    return line;
}

// Whether the clock's thread, and the desktop's (which paints what a closed window uncovers),
// took messages again three times over, a little apart: then what was queued for them (input,
// posted commands, paints) is handled, a menu or box that opens from it is there, and each has
// been idle, which is when the platform shows what it painted.
bool settled(HWND window, DWORD timeoutMs)
{
    DWORD_PTR result = 0;
    for (int round = 0; round < 3; ++round) {
        if (round) Sleep(30);
        if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result)) return false;
        SendMessageTimeoutA(GetDesktopWindow(), WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result);
    }
    return true;
}

// A command's words after its name: as many as its table entry names, "" for each one that the
// command line lacks.
using Words = std::vector<const char*>;

DWORD milliseconds(const char* text) { return static_cast<DWORD>(std::atoi(text)); }

// The clock's window once it is shown, polled every pollMs until timeoutMs; null without one.
HWND visibleClock(DWORD timeoutMs, DWORD pollMs)
{
    const DWORD start = GetTickCount();
    HWND w = nullptr;
    while (!((w = clockWindow()) && IsWindowVisible(w)) && GetTickCount() - start < timeoutMs) Sleep(pollMs);
    return w && IsWindowVisible(w) ? w : nullptr;
}

// A text given as UTF-16LE in hex.
std::wstring wideFromHex(const char* text)
{
    const std::vector<BYTE> bytes = unhex(text);
    std::wstring wideText(bytes.size() / 2, L'\0');
    if (!wideText.empty()) std::memcpy(&wideText[0], bytes.data(), wideText.size() * sizeof(wchar_t));
    return wideText;
}

void sayStored(LONG status) { say(status == ERROR_SUCCESS ? "ok" : "failed"); }

// Commands from standard input, one a line with its words split by tabs, each one's answers
// followed by a line ".": one probe process serves a whole test case.
void serve(const Words&);

// The clock on the screen: its window shown and its first frames painted and shown.
void waitFrame(const Words& a)
{
    const DWORD timeout = milliseconds(a[0]);
    const HWND w = visibleClock(timeout, 10);
    say(w && settled(w, timeout) ? "ok" : "none");
}

void waitIdle(const Words& a)
{
    const DWORD timeout = milliseconds(a[0]);
    HWND w = clockWindow();
    say(w && settled(w, timeout) ? "ok" : "none");
}

void waitWindow(const Words& a) { say(waitFor(clockWindow, milliseconds(a[0])) ? "ok" : "none"); }

void waitVisible(const Words& a) { say(visibleClock(milliseconds(a[0]), 50) ? "ok" : "none"); }

void waitGone(const Words& a)
{
    const DWORD timeout = milliseconds(a[0]);
    const DWORD start = GetTickCount();
    while (clockWindow() && GetTickCount() - start < timeout) Sleep(50);
    say(clockWindow() ? "still there" : "ok");
}

void info(const Words&)
{
    HWND w = clockWindow();
    say(w ? windowLine(w) : "none");
}

// Visible top-level windows of a class with their child texts, top first.
void windowsOf(const Words& a)
{
    std::string lines;
    for (HWND w : windowsOfClass(a[0])) {
        std::string texts;
        EnumChildWindows(w, collectText, reinterpret_cast<LPARAM>(&texts));
        say(windowLine(w) + " children=" + texts);
        lines += "x";
    }
    say(lines.empty() ? "end none" : "end");
}

// Where the clock stands among the visible top-level windows: "topmost" band or not, and the
// windows above it.
void zorder(const Words&)
{
    HWND clock = clockWindow();
    int above = 0;
    for (HWND w = GetTopWindow(nullptr); w && w != clock; w = GetWindow(w, GW_HWNDNEXT))
        if (IsWindowVisible(w)) ++above;
    char line[128];
    std::snprintf(line, sizeof line, "topmost=%d above=%d", (GetWindowLongA(clock, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0,
                  above);
    say(line);
}

// The clock's answer for a client point, with the pointer really there.
void hittest(const Words& a)
{
    HWND w = clockWindow();
    POINT at{std::atoi(a[0]), std::atoi(a[1])};
    ClientToScreen(w, &at);
    say(std::to_string(static_cast<long>(hitTestWithPointerAt(w, at))));
}

void hittestScreen(const Words& a)
{
    const POINT at{std::atoi(a[0]), std::atoi(a[1])};
    say(std::to_string(static_cast<long>(hitTestWithPointerAt(clockWindow(), at))));
}

// The clock's answers along a screen line, with the pointer at each point in turn.
void hitscanScreen(const Words& a)
{
    const int x0 = std::atoi(a[0]);
    const int y0 = std::atoi(a[1]);
    const int x1 = std::atoi(a[2]);
    const int y1 = std::atoi(a[3]);
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    std::string answers;
    for (int k = 0; k <= steps; ++k) {
        const int x = steps ? x0 + (x1 - x0) * k / steps : x0;
        const int y = steps ? y0 + (y1 - y0) * k / steps : y0;
        SetCursorPos(x, y);
        const LRESULT answer = SendMessageA(clockWindow(), WM_NCHITTEST, 0, MAKELPARAM(x, y));
        answers += (k ? "," : "") + std::to_string(static_cast<long>(answer));
    }
    say(answers);
}

void post(const Words& a)
{
    const UINT message = static_cast<UINT>(std::strtoul(a[0], nullptr, 0));
    const WPARAM wParam = std::strtoul(a[1], nullptr, 0);
    const LPARAM lParam = static_cast<LPARAM>(std::strtoul(a[2], nullptr, 0));
    say(PostMessageA(clockWindow(), message, wParam, lParam) ? "ok" : "failed");
}

// Answered with the window procedure's result once it has run.
void send(const Words& a)
{
    const UINT message = static_cast<UINT>(std::strtoul(a[0], nullptr, 0));
    const WPARAM wParam = std::strtoul(a[1], nullptr, 0);
    const LPARAM lParam = static_cast<LPARAM>(std::strtoul(a[2], nullptr, 0));
    DWORD_PTR result = 0;
    say(SendMessageTimeoutA(clockWindow(), message, wParam, lParam, SMTO_NORMAL, 10000, &result)
            ? std::to_string(result)
            : "failed");
}

// The clock's top-left corner there, as a program or the system may put it.
void moveClock(const Words& a)
{
    const int x = std::atoi(a[0]);
    const int y = std::atoi(a[1]);
    say(SetWindowPos(clockWindow(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) ? "ok"
                                                                                             : "failed");
}

void command(const Words& a)
{
    const WPARAM id = std::strtoul(a[0], nullptr, 0);
    say(PostMessageA(clockWindow(), WM_COMMAND, id, 0) ? "ok" : "failed");
}

void closeClock(const Words&)
{
    // With no window a null target would post to this thread instead.
    const HWND w = clockWindow();
    say(w ? (PostMessageA(w, WM_CLOSE, 0, 0) ? "ok" : "failed") : "none");
}

// Another program's window, found by its class.
void closeClass(const Words& a)
{
    const HWND w = FindWindowA(a[0], nullptr);
    say(w && PostMessageA(w, WM_CLOSE, 0, 0) ? "ok" : "failed");
}

// A hidden window of this process for the given time: Wine's desktop process stays up while a
// program of the desktop runs, so programs started meanwhile find it.
void hold(const Words& a)
{
    const DWORD timeout = milliseconds(a[0]);
    const HWND w = CreateWindowExA(0, "STATIC", "velquin-hold", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    const DWORD start = GetTickCount();
    MSG message{};
    for (DWORD now = start; now - start < timeout; now = GetTickCount()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeout - (now - start), QS_ALLINPUT);
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    if (w) DestroyWindow(w);
    say("ok");
}

void minimize(const Words&) { say(PostMessageA(clockWindow(), WM_SYSCOMMAND, SC_MINIMIZE, 0) ? "ok" : "failed"); }

void sleepFor(const Words& a)
{
    Sleep(milliseconds(a[0]));
    say("ok");
}

// A pipe server that takes up to 8 clients and never sends them a byte, for the given time.
// Each instance waits for its client at once, without blocking the others.
void silentPipe(const Words& a)
{
    const char* name = a[0];
    const DWORD holdMs = milliseconds(a[1]);
    constexpr int instanceCount = 8;
    HANDLE instances[instanceCount];
    OVERLAPPED waits[instanceCount] = {};
    int made = 0;
    for (; made < instanceCount; ++made) {
        instances[made] = CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT,
                                           PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
        if (instances[made] == INVALID_HANDLE_VALUE) break;
        waits[made].hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ConnectNamedPipe(instances[made], &waits[made]);
    }
    say(made > 0 ? "ok" : "failed");
    Sleep(holdMs);
    for (int n = 0; n < made; ++n) {
        CloseHandle(instances[n]);
        CloseHandle(waits[n].hEvent);
    }
}

// The file open for writing, others allowed only to read it, as a program that is still writing
// it holds it, for the given time.
void writeHold(const Words& a)
{
    const char* path = a[0];
    const DWORD holdMs = milliseconds(a[1]);
    const HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    say(file != INVALID_HANDLE_VALUE ? "ok" : "failed");
    Sleep(holdMs);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void regClear(const Words&)
{
    const LONG status = RegDeleteTreeA(HKEY_CURRENT_USER, clockKeyPath);
    say(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? "ok" : "failed");
}

// Which of the clock's keys exist.
void regKeys(const Words&)
{
    std::string line;
    for (const char* sub : {"", "Option", "Background", "Window", "Font", "Font\\AnalogClock", "Font\\DigitalClock"}) {
        HKEY key = openPath(sub, false);
        line += std::string(*sub ? sub : "Velquin") + "=" + (key ? "1 " : "0 ");
        if (key) RegCloseKey(key);
    }
    say(line);
}

// Number of values in a key, or -1 when it does not exist.
void regCount(const Words& a)
{
    HKEY key = openPath(a[0], false);
    DWORD values = 0;
    if (key) RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                              nullptr, nullptr);
    say(key ? std::to_string(values) : "-1");
    if (key) RegCloseKey(key);
}

void regGet(const Words& a)
{
    HKEY key = openPath(a[0], false);
    BYTE data[4096];
    DWORD type = 0, size = sizeof data;
    const LONG status = key ? RegQueryValueExA(key, a[1], nullptr, &type, data, &size) : ERROR_FILE_NOT_FOUND;
    if (status != ERROR_SUCCESS) {
        say("missing");
    } else if (type == REG_DWORD && size == 4) {
        LONG value;
        std::memcpy(&value, data, 4);
        say("dword " + std::to_string(value));
    } else {
        say("type" + std::to_string(type) + " " + hex(data, size));
    }
    if (key) RegCloseKey(key);
}

void regSet(const Words& a)
{
    const DWORD type = static_cast<DWORD>(std::strtoul(a[2], nullptr, 0));
    const std::vector<BYTE> data = unhex(a[3]);
    HKEY key = openPath(a[0], true);
    sayStored(key ? RegSetValueExA(key, a[1], 0, type, data.data(), static_cast<DWORD>(data.size()))
                  : ERROR_FILE_NOT_FOUND);
    if (key) RegCloseKey(key);
}

void regSetDword(const Words& a)
{
    const DWORD value = static_cast<DWORD>(std::strtol(a[2], nullptr, 0));
    HKEY key = openPath(a[0], true);
    sayStored(key ? RegSetValueExA(key, a[1], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4)
                  : ERROR_FILE_NOT_FOUND);
    if (key) RegCloseKey(key);
}

LONG setWideText(HKEY key, const std::wstring& name, const std::wstring& text)
{
    return RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

// The text arrives in UTF-8 and is stored as the clock would store it.
void regSetSz(const Words& a)
{
    const std::wstring text = wide(a[2]);
    HKEY key = openPath(a[0], true);
    sayStored(key ? setWideText(key, wide(a[1]), text) : ERROR_FILE_NOT_FOUND);
    if (key) RegCloseKey(key);
}

// A REG_SZ as the wide call reads it, in UTF-16LE as hex.
void regGetText(const Words& a)
{
    const std::wstring name = wide(a[1]);
    HKEY key = openPath(a[0], false);
    BYTE data[8192];
    DWORD type = 0, size = sizeof data;
    const LONG status = key ? RegQueryValueExW(key, name.c_str(), nullptr, &type, data, &size) : ERROR_FILE_NOT_FOUND;
    if (status != ERROR_SUCCESS) {
        say("missing");
    } else if (type != REG_SZ) {
        say("type" + std::to_string(type));
    } else {
        say("text " + hex(data, size));
    }
    if (key) RegCloseKey(key);
}

// The text (UTF-16LE, as hex) stored by the wide call.
void regSetText(const Words& a)
{
    const std::wstring name = wide(a[1]);
    const std::wstring text = wideFromHex(a[2]);
    HKEY key = openPath(a[0], true);
    sayStored(key ? setWideText(key, name, text) : ERROR_FILE_NOT_FOUND);
    if (key) RegCloseKey(key);
}

// The text (UTF-16LE, as hex) stored by the narrow call in this probe's code page without the
// terminator, as a program of narrow calls on that system stores it.
void regSetNarrow(const Words& a)
{
    const std::wstring name = wide(a[1]);
    const std::wstring text = wideFromHex(a[2]);
    HKEY key = openPath(a[0], true);
    LONG status = ERROR_FILE_NOT_FOUND;
    if (key) {
        const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string narrow(static_cast<size_t>(length > 0 ? length : 1), '\0');
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &narrow[0], length, nullptr, nullptr);
        std::string narrowName(name.size() * 2 + 1, '\0');
        WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, &narrowName[0], static_cast<int>(narrowName.size()), nullptr,
                            nullptr);
        status = RegSetValueExA(key, narrowName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(narrow.c_str()),
                                static_cast<DWORD>(lstrlenA(narrow.c_str())));
    }
    sayStored(status);
    if (key) RegCloseKey(key);
}

// Answered only once the window procedure has handled the command.
void sendCommand(const Words& a)
{
    const WPARAM id = std::strtoul(a[0], nullptr, 0);
    DWORD_PTR result = 0;
    say(SendMessageTimeoutA(clockWindow(), WM_COMMAND, id, 0, SMTO_NORMAL, 10000, &result) ? "ok" : "failed");
}

// The clock process's kernel handles (thread handles among them) and its threads.
void handles(const Words&)
{
    DWORD pid = 0;
    if (HWND w = clockWindow()) GetWindowThreadProcessId(w, &pid);
    if (!pid) {
        say("none");
        return;
    }
    const HandleCount count = handlesOf(pid);
    say("handles=" + std::to_string(count.all) + " thread_handles=" + std::to_string(count.threads) +
        " threads=" + std::to_string(threadsOf(pid)));
}

void regHostile(const Words& a)
{
    const LONG status = makeHostileMaker(a[0]);
    say(status == ERROR_SUCCESS ? "ok" : "failed " + std::to_string(status));
}

// The desktop's work area, then each monitor's: "left,top,right,bottom ...".
void workArea(const Words&)
{
    RECT area{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    std::string line = rectText(area);
    EnumDisplayMonitors(nullptr, nullptr, collectWorkArea, reinterpret_cast<LPARAM>(&line));
    say(line);
}

void missingGlyphsOf(const Words& a)
{
    const std::string kind = a[0];
    say(missingGlyphs(kind, wideFromHex(a[1])));
}

// The items of the clock's popup menu as that program carries them, each in UTF-16LE as hex.
void menuTexts(const Words& a)
{
    const std::wstring path = wide(a[0]);
    HMODULE program = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HMENU menu = program ? LoadMenuW(program, MAKEINTRESOURCEW(IDM_CLOCK_POPUP)) : nullptr;
    std::string line;
    if (HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr) {
        for (int k = 0; k < GetMenuItemCount(popup); ++k) {
            wchar_t item[128] = {};
            const int length = GetMenuStringW(popup, static_cast<UINT>(k), item, 128, MF_BYPOSITION);
            line += (k ? " " : "") + hex(reinterpret_cast<const BYTE*>(item), static_cast<DWORD>(length) * sizeof(wchar_t));
        }
    }
    if (menu) DestroyMenu(menu);
    if (program) FreeLibrary(program);
    say(line.empty() ? "none" : line);
}

void versionInfo(const Words& a) { say(versionLine(a[0])); }

// The text (UTF-16LE, as hex) put into the first visible edit box of the topmost dialog, as an
// input method would put it there; the keys that follow are real.
void dialogText(const Words& a)
{
    const std::wstring text = wideFromHex(a[0]);
    const std::vector<HWND> dialogs = windowsOfClass("#32770");
    HWND edit = nullptr;
    if (!dialogs.empty()) EnumChildWindows(dialogs.front(), findEdit, reinterpret_cast<LPARAM>(&edit));
    say(edit && SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) ? "ok" : "none");
}

// The screen's DPI and the frame's measures, as the platform draws windows with them.
void metrics(const Words&)
{
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    auto pair = [](int x, int y) { return std::to_string(GetSystemMetrics(x)) + "," + std::to_string(GetSystemMetrics(y)); };
    say("dpi=" + std::to_string(dpi) + " caption=" + std::to_string(GetSystemMetrics(SM_CYCAPTION)) +
        " size=" + pair(SM_CXSIZE, SM_CYSIZE) + " frame=" + pair(SM_CXFIXEDFRAME, SM_CYFIXEDFRAME) +
        " edge=" + pair(SM_CXEDGE, SM_CYEDGE) + " border=" + pair(SM_CXBORDER, SM_CYBORDER));
}

void localTime(const Words&)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char line[32];
    std::snprintf(line, sizeof line, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
    say(line);
}

// Before any other command: from here on the probe sees the screen's own pixels, as a program
// that says it is DPI-aware does, not a 96-DPI program's scaled view.
void dpiAware(const Words&)
{
    using AwarenessCall = BOOL(WINAPI*)(HANDLE);
    using AwareCall = BOOL(WINAPI*)();
    const HMODULE user = GetModuleHandleA("user32.dll");
    const auto perMonitor =
        reinterpret_cast<AwarenessCall>(reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")));
    const auto system = reinterpret_cast<AwareCall>(reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDPIAware")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    const bool aware = (perMonitor && perMonitor(reinterpret_cast<HANDLE>(-4))) || (system && system());
    say(aware ? "ok" : "none");
}

void acp(const Words&) { say(std::to_string(GetACP())); }

struct Command {
    const char* name;
    Words arguments;  // their names, for the reader: a command takes as many words as it names
    void (*handle)(const Words&);
    bool takesTheRest = false;  // nothing after it on the command line runs
};

const Command commands[] = {
    {"serve", {}, serve, true},
    {"wait-frame", {"MS"}, waitFrame},
    {"wait-idle", {"MS"}, waitIdle},
    {"wait-window", {"MS"}, waitWindow},
    {"wait-visible", {"MS"}, waitVisible},
    {"wait-gone", {"MS"}, waitGone},
    {"info", {}, info},
    {"windows", {"CLASS"}, windowsOf},
    {"zorder", {}, zorder},
    {"hittest", {"X", "Y"}, hittest},
    {"hittest-screen", {"X", "Y"}, hittestScreen},
    {"hitscan-screen", {"X0", "Y0", "X1", "Y1"}, hitscanScreen},
    {"post", {"MESSAGE", "WPARAM", "LPARAM"}, post},
    {"send", {"MESSAGE", "WPARAM", "LPARAM"}, send},
    {"move", {"X", "Y"}, moveClock},
    {"command", {"ID"}, command},
    {"close", {}, closeClock},
    {"close-class", {"CLASS"}, closeClass},
    {"hold", {"MS"}, hold},
    {"minimize", {}, minimize},
    {"sleep", {"MS"}, sleepFor},
    {"silent-pipe", {"NAME", "MS"}, silentPipe},
    {"write-hold", {"PATH", "MS"}, writeHold},
    {"reg-clear", {}, regClear},
    {"reg-keys", {}, regKeys},
    {"reg-count", {"KEY"}, regCount},
    {"reg-get", {"KEY", "NAME"}, regGet},
    {"reg-set", {"KEY", "NAME", "TYPE", "HEXDATA"}, regSet},
    {"reg-set-dword", {"KEY", "NAME", "VALUE"}, regSetDword},
    {"reg-set-sz", {"KEY", "NAME", "TEXT"}, regSetSz},
    {"reg-get-text", {"KEY", "NAME"}, regGetText},
    {"reg-set-text", {"KEY", "NAME", "HEXTEXT"}, regSetText},
    {"reg-set-narrow", {"KEY", "NAME", "HEXTEXT"}, regSetNarrow},
    {"send-command", {"ID"}, sendCommand},
    {"handles", {}, handles},
    {"reg-hostile", {"volatile|read-only"}, regHostile},
    {"work-area", {}, workArea},
    {"missing-glyphs", {"KIND", "HEXTEXT"}, missingGlyphsOf},
    {"menu-texts", {"EXE"}, menuTexts},
    {"version-info", {"PATH"}, versionInfo},
    {"dialog-text", {"HEXTEXT"}, dialogText},
    {"metrics", {}, metrics},
    {"local-time", {}, localTime},
    {"dpi-aware", {}, dpiAware},
    {"acp", {}, acp},
};

int run(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const Command* found = std::find_if(std::begin(commands), std::end(commands),
                                            [&](const Command& c) { return name == c.name; });
        if (found == std::end(commands)) {
            say("unknown " + name);
            return 2;
        }
        Words words;
        for (size_t k = 0; k < found->arguments.size(); ++k) words.push_back(i + 1 < argc ? argv[++i] : "");
        found->handle(words);
        if (found->takesTheRest) return 0;
    }
    return 0;
}

void serve(const Words&)
{
    std::string line;
    for (int c = std::fgetc(stdin); c != EOF; c = std::fgetc(stdin)) {
        if (c != '\n') {
            if (c != '\r') line += static_cast<char>(c);
            continue;
        }
        std::vector<std::string> words{"velquin_probe"};
        size_t from = 0;
        for (size_t tab = line.find('\t'); ; tab = line.find('\t', from)) {
            words.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        std::vector<char*> args;
        for (std::string& word : words) args.push_back(&word[0]);
        args.push_back(nullptr);
        if (!line.empty()) run(static_cast<int>(words.size()), args.data());
        say(".");
        line.clear();
    }
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
