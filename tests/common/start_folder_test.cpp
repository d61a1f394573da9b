// The start folder: clips and the default picture are named from it, not from wherever the
// current directory has gone since.
#include "common/start_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>

namespace {

std::wstring currentDirectory()
{
    wchar_t buffer[MAX_PATH * 2] = {};
    GetCurrentDirectoryW(MAX_PATH * 2, buffer);
    return buffer;
}

// A fresh folder under the temporary folder, removed with all it holds.
class TempFolder {
public:
    explicit TempFolder(const wchar_t* name)
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        path_ = std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TempFolder()
    {
        DeleteFileW((path_ + L"\\sound\\clip.wav").c_str());
        RemoveDirectoryW((path_ + L"\\sound").c_str());
        RemoveDirectoryW(path_.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

bool opens(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

class StartFolderTest : public testing::Test {
protected:
    void SetUp() override { before = currentDirectory(); }
    // Before the folders go: a process cannot remove its current directory.
    void TearDown() override { SetCurrentDirectoryW(before.c_str()); }
    std::wstring before;
    // Japanese names, as the clips have: the folder must come through wide on any code page.
    TempFolder start{L"velquin-開始-"};
    TempFolder elsewhere{L"velquin-画像-"};
};

TEST_F(StartFolderTest, NamesFilesInTheStartFolderAfterTheCurrentDirectoryMoved)
{
    ASSERT_TRUE(CreateDirectoryW((start.path() + L"\\sound").c_str(), nullptr));
    const HANDLE clip = CreateFileW((start.path() + L"\\sound\\clip.wav").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(clip, INVALID_HANDLE_VALUE);
    CloseHandle(clip);

    ASSERT_TRUE(SetCurrentDirectoryW(start.path().c_str()));
    StartFolder folder;
    ASSERT_TRUE(folder.take());
    EXPECT_EQ(folder.path(), start.path());
    ASSERT_TRUE(SetCurrentDirectoryW(elsewhere.path().c_str()));

    EXPECT_FALSE(opens(L"sound\\clip.wav")) << "the fixture shows nothing: the clip is found from anywhere";
    EXPECT_EQ(folder.resolve(L"sound\\clip.wav"), start.path() + L"\\sound\\clip.wav");
    EXPECT_TRUE(opens(folder.resolve(L"sound\\clip.wav")));

    ASSERT_TRUE(folder.enter());
    EXPECT_EQ(currentDirectory(), start.path());
    // No longer the current directory, the other folder can go.
    EXPECT_TRUE(RemoveDirectoryW(elsewhere.path().c_str()));
}

TEST_F(StartFolderTest, AtADrivesRootNoSeparatorIsDoubled)
{
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 2u);
    const std::wstring root = std::wstring(windows, 3);  // "C:\"
    ASSERT_TRUE(SetCurrentDirectoryW(root.c_str()));
    StartFolder folder;
    ASSERT_TRUE(folder.take());
    EXPECT_EQ(folder.path(), root);
    EXPECT_EQ(folder.resolve(L"bgimage.bmp"), root + L"bgimage.bmp");
}

// A file created for one case, removed after it.
class ScratchFile {
public:
    explicit ScratchFile(std::wstring path) : path_(std::move(path))
    {
        const HANDLE file =
            CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        made_ = file != INVALID_HANDLE_VALUE;
        if (made_) CloseHandle(file);
    }
    ~ScratchFile() { DeleteFileW(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    bool made() const { return made_; }

private:
    std::wstring path_;
    bool made_ = false;
};

std::wstring programFolder()
{
    wchar_t path[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

// Started from another folder (a shortcut with no start folder), the clock still finds its files
// beside the program; what the start folder holds goes first.
TEST_F(StartFolderTest, LocatesWhatTheStartFolderLacksBesideTheProgram)
{
    const std::wstring name = L"velquin-beside-" + std::to_wstring(GetCurrentProcessId()) + L".bmp";
    const std::wstring both = L"velquin-both-" + std::to_wstring(GetCurrentProcessId()) + L".bmp";
    const std::wstring neither = L"velquin-neither.bmp";
    const ScratchFile beside(programFolder() + L"\\" + name);
    const ScratchFile bothBeside(programFolder() + L"\\" + both);
    const ScratchFile bothInStart(start.path() + L"\\" + both);
    ASSERT_TRUE(beside.made() && bothBeside.made() && bothInStart.made());

    ASSERT_TRUE(SetCurrentDirectoryW(start.path().c_str()));
    StartFolder folder;
    ASSERT_TRUE(folder.take());
    struct Case {
        std::wstring name;
        std::wstring located;
    };
    const std::wstring absolute = elsewhere.path() + L"\\" + name;
    const Case cases[] = {{name, programFolder() + L"\\" + name},
                          {both, start.path() + L"\\" + both},
                          {neither, start.path() + L"\\" + neither},
                          {absolute, absolute}};
    for (const Case& c : cases) EXPECT_EQ(folder.locate(c.name), c.located);
}

TEST_F(StartFolderTest, WithNoFolderTakenANameStaysAsItIs)
{
    const StartFolder folder;
    EXPECT_EQ(folder.resolve(L"sound\\clip.wav"), L"sound\\clip.wav");
    EXPECT_FALSE(folder.enter());
    EXPECT_EQ(currentDirectory(), before);
}

}  // namespace
