#pragma once

#include <string>

// The folder the clock was started from, taken once before anything else runs. The voice clips
// and the default picture are found there whatever the current directory becomes later: the
// file dialog moves it to the folder of the file picked, even when asked not to. What is not
// there is looked for beside the program, which a shortcut with no start folder, or a start
// from a command line elsewhere, leaves in another folder.
class StartFolder {
public:
    // Reads the current directory and the program's folder; false when the platform cannot say
    // the current directory, and the folder is empty.
    bool take();
    // Makes it the current directory again, so that the process holds no other folder.
    bool enter() const;

    const std::wstring& path() const { return folder_; }
    // A name relative to the folder as a full path; with no folder taken, the name as it is.
    std::wstring resolve(const std::wstring& relative) const;
    // A relative name as the full path of the file in the start folder, or beside the program
    // when only there is one; the start folder's path when neither has it. An absolute one as
    // it is.
    std::wstring locate(const std::wstring& name) const;

private:
    std::wstring folder_;
    std::wstring programFolder_;
};

// Taken by the entry routine before the window and the voice can use it.
extern StartFolder startFolder;
