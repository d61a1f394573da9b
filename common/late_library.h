#pragma once

#include <windows.h>

// A system DLL that the program loads when one of its functions is first needed instead of
// importing it: the owner of its module handle (one LoadLibraryA, one FreeLibrary).
class LateLibrary {
public:
    constexpr explicit LateLibrary(const char* fileName) : fileName_(fileName) {}
    ~LateLibrary()
    {
        if (module_) FreeLibrary(module_);
    }
    LateLibrary(const LateLibrary&) = delete;
    LateLibrary& operator=(const LateLibrary&) = delete;

    // The named function, the DLL loaded on the first call; null when either is missing. A
    // DLL that could not be loaded is not tried again.
    FARPROC find(const char* functionName)
    {
        if (!tried_) {
            tried_ = true;
            module_ = LoadLibraryA(fileName_);
        }
        return module_ ? GetProcAddress(module_, functionName) : nullptr;
    }
    bool loaded() const { return module_ != nullptr; }

private:
    const char* fileName_;
    HMODULE module_ = nullptr;
    bool tried_ = false;
};

// One function of a LateLibrary, typed as its declaration (decltype(&TheFunction)) and looked
// up once, on the first call of get.
template <typename Function>
class LateFunction {
public:
    constexpr LateFunction(LateLibrary& library, const char* name) : library_(library), name_(name) {}
    LateFunction(const LateFunction&) = delete;
    LateFunction& operator=(const LateFunction&) = delete;

    // Null when the function cannot be had: callers take the path of a failed call.
    Function get()
    {
        if (!tried_) {
            tried_ = true;
            address_ = reinterpret_cast<Function>(reinterpret_cast<void*>(library_.find(name_)));
        }
        return address_;
    }

private:
    LateLibrary& library_;
    const char* name_;
    Function address_ = nullptr;
    bool tried_ = false;
};

// A function that its caller looks up on each call, in a DLL that every process has loaded,
// so that nothing is loaded or freed for it.
struct ResidentFunction {
    const char* module;
    const char* function;

    // Typed as its declaration; null where the system lacks it.
    template <typename Function>
    Function find() const
    {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(module), function)));
    }
};
