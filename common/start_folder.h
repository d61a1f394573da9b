#pragma once

#include <string>

// The folder the clock was started from, taken once before anything else runs. The voice clips
// and the default picture are found there whatever the current directory becomes later: the
// file dialog moves it to the folder of the file picked, even when asked not to.
class StartFolder {
public:
    // Reads the current directory; false when the platform cannot say, and the folder is empty.
    bool take();
    // Makes it the current directory again, so that the process holds no other folder.
    bool enter() const;

    const std::wstring& path() const { return folder_; }
    // A name relative to the folder as a full path; with no folder taken, the name as it is.
    std::wstring resolve(const std::wstring& relative) const;

private:
    std::wstring folder_;
};

// Taken by the entry routine before the window and the voice can use it.
extern StartFolder startFolder;
