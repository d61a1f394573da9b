#include "render/picture/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/render/test_pictures.h"
#include "tests/support/test_support.h"

using namespace test_pictures;

namespace {

// A file of `size` bytes that holds no data: the platform makes it sparse where it can.
std::string sizedFile(const ScratchFolder& folder, const std::string& name, std::int64_t size)
{
    const std::string path = folder / name;
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = size;
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
    return path;
}

TEST(PictureFile, OpensOnlyARegularFileOfOneByteUpToTheLimit)
{
    ScratchFolder folder;
    // The other end of a pipe that never sends a byte.
    const std::string pipeName = "\\\\.\\pipe\\velquin-picture-" + std::to_string(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                           PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);

    struct Case {
        const char* what;
        std::string path;
        bool opens;
        std::int64_t size;
    };
    const Case cases[] = {
        {"a small file", folder.put("small.gif", Bytes(10, 'x')), true, 10},
        {"a file of the limit", sizedFile(folder, "limit.bmp", picture::maxFileBytes), true, picture::maxFileBytes},
        {"a byte over the limit", sizedFile(folder, "over.bmp", picture::maxFileBytes + 1), false, 0},
        // Its low 32 bits of size alone would pass.
        {"4 GB and 10 bytes", sizedFile(folder, "far.bmp", (std::int64_t{1} << 32) + 10), false, 0},
        {"an empty file", folder.put("empty.gif", Bytes()), false, 0},
        {"a folder", folder.folder("pictures.bmp"), false, 0},
        {"a missing file", folder / "missing.gif", false, 0},
        {"the null device", "NUL", false, 0},
        {"the null device in a folder", folder / "nul.bmp", false, 0},
        {"a pipe", pipeName, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PictureFile file(widePath(c.path).c_str());
        EXPECT_EQ(static_cast<bool>(file), c.opens);
        EXPECT_EQ(static_cast<std::int64_t>(file.size()), c.size);
    }
    CloseHandle(server);
}

// Opens the file as another program that writes it would; invalid when it could not.
HANDLE openForWriting(const std::string& path, DWORD share)
{
    return CreateFileA(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(PictureFile, SharesTheFileWithProgramsThatWriteRenameOrDeleteIt)
{
    ScratchFolder folder;
    const Bytes bytes(100, 'p');
    // A writer that lets others read, as downloads and snapshot programs do, and one that
    // lets others do anything.
    for (DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        SCOPED_TRACE(share);
        const std::string path = folder.put("written.jpg", bytes);
        const HANDLE writer = openForWriting(path, share);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        const PictureFile file(widePath(path).c_str());
        EXPECT_TRUE(file);
        EXPECT_EQ(file.size(), bytes.size());
        CloseHandle(writer);
    }

    const std::string path = folder.put("held.jpg", bytes);
    const PictureFile file(widePath(path).c_str());
    ASSERT_TRUE(file);
    const HANDLE writer = openForWriting(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE) << "a program can write the file while it is held";
    unsigned char part[10] = {};
    EXPECT_TRUE(file.read(90, part, sizeof part));
    // Shrunk meanwhile: what it no longer holds is an error, not fewer bytes.
    LARGE_INTEGER end{};
    end.QuadPart = 50;
    ASSERT_TRUE(SetFilePointerEx(writer, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(writer));
    CloseHandle(writer);
    EXPECT_FALSE(file.read(90, part, sizeof part));
    EXPECT_FALSE(file.read(45, part, sizeof part));
    EXPECT_TRUE(file.read(40, part, sizeof part));

    const std::string renamed = folder / "renamed.jpg";
    EXPECT_TRUE(MoveFileA(path.c_str(), renamed.c_str())) << "the user can rename the file while it is held";
    EXPECT_TRUE(DeleteFileA(renamed.c_str())) << "or delete it";
}

TEST(PictureFile, ReadsAllItIsAskedFromAnyPlaceOrFails)
{
    ScratchFolder folder;
    const Bytes bytes = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3, 4};
    const PictureFile file(widePath(folder.put("picture.gif", bytes)).c_str());
    ASSERT_TRUE(file);

    unsigned char part[4] = {};
    EXPECT_TRUE(file.read(3, part, sizeof part));
    EXPECT_EQ(std::memcmp(part, bytes.data() + 3, 4), 0);
    EXPECT_TRUE(file.read(6, part, sizeof part)) << "up to the end";
    // Past the end is an error, not a part of what was asked for.
    EXPECT_FALSE(file.read(8, part, sizeof part));
    EXPECT_FALSE(file.read(10, part, 1));
    EXPECT_FALSE(file.read(11, part, 0));
    EXPECT_FALSE(file.read(SIZE_MAX, part, 2));
}

}  // namespace
