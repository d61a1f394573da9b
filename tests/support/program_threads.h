#pragma once

#include <windows.h>

#include <vector>

// The threads of this process, other than the calling one, that began in the program's own code
// (the system's own threads begin in its DLLs) or are still starting, in the order of their ids;
// false when they could not be listed.
bool listProgramThreads(std::vector<DWORD>& threads);
