/*
 * Keeps registry keys open for typed reads and writes and makes them again when they are deleted
 * underneath. A write that meets a deleted key goes through writeOrRemake() to reopen(), which
 * climbs the parent_ links as far as needed and then recreates each level on the way down. Reads
 * never recreate anything; they fall back to the caller's default.
 */
#include "settings/reg_key.h"

RegKey::RegKey(HKEY parent, const char* subkey)
{
    if (parent && subkey && *subkey) open(parent, subkey);
}

RegKey::RegKey(RegKey& parent, const char* subkey)
{
    if (parent.handle() && subkey && *subkey) open(parent.handle(), subkey);
    // Set after open(), which clears parent_.
    parent_ = &parent;
}

bool RegKey::reopen()
{
    if (subkey_.empty()) return false;
    HKEY key = nullptr;
    LONG status = RegCreateKeyA(parent_ ? parent_->key_ : parentHandle_, subkey_.c_str(), &key);
    // The parent's handle may itself be dead. If the whole tree went, digitalClockKey climbs
    // through fontKey and productKey to makerKey, which has no parent_ and starts from its stored
    // root handle.
    if (status != ERROR_SUCCESS && parent_ && parent_->reopen())
        status = RegCreateKeyA(parent_->key_, subkey_.c_str(), &key);
    if (status != ERROR_SUCCESS) return false;
    // The old handle is closed only once the new one exists, so a failed attempt leaves key_
    // unchanged.
    close();
    key_ = key;
    return true;
}

RegKey::~RegKey() { close(); }

bool RegKey::open(HKEY parent, const char* subkey)
{
    close();
    parentHandle_ = parent;
    parent_ = nullptr;
    subkey_ = subkey ? subkey : "";
    HKEY key = nullptr;
    if (RegCreateKeyA(parent, subkey, &key) != ERROR_SUCCESS) return false;
    key_ = key;
    return true;
}

bool RegKey::close()
{
    if (key_) {
        RegCloseKey(key_);
        key_ = nullptr;
    }
    return true;
}

DWORD RegKey::readDword(const char* name, DWORD defaultValue) const
{
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    // A value longer than four bytes fails here with ERROR_MORE_DATA.
    if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        return defaultValue;
    // A REG_DWORD shorter than four bytes would leave part of the value unread.
    if (type != REG_DWORD || size != sizeof value) return defaultValue;
    return value;
}

wchar_t* RegKey::readString(const wchar_t* name, wchar_t* buffer, DWORD bufferLength,
                            const wchar_t* defaultText) const
{
    DWORD type = 0;
    DWORD size = bufferLength * sizeof(wchar_t);
    const LONG status = RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    // Counted in whole characters; an odd last byte is no part of one.
    const DWORD length = size / sizeof(wchar_t);
    // Stored text may lack its closing zero. With a bufferLength of 4, "abc" plus its zero fills
    // the buffer and passes, while "abcd" without one has no room for a zero and is refused.
    const bool fits = length < bufferLength || (length == bufferLength && buffer[bufferLength - 1] == L'\0');
    if (status == ERROR_SUCCESS && type == REG_SZ && fits) {
        if (length < bufferLength) buffer[length] = L'\0';
        return buffer;
    }
    if (!defaultText) return nullptr;
    // This copy is not bounded by bufferLength: the default must fit with its zero.
    lstrcpyW(buffer, defaultText);
    return buffer;
}

template <typename Write>
bool RegKey::writeOrRemake(Write write)
{
    LONG status = write(key_);
    // key_ is read again because reopen() replaced it. Other errors are not retried.
    if (status == ERROR_KEY_DELETED && reopen()) status = write(key_);
    return status == ERROR_SUCCESS;
}

bool RegKey::writeDword(const char* name, DWORD value)
{
    return writeOrRemake([&](HKEY key) {
        return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    });
}

bool RegKey::writeString(const wchar_t* name, const wchar_t* text)
{
    // The closing zero is not counted, so "File" is stored as 8 bytes; readString() puts the zero
    // back.
    const auto bytes = static_cast<DWORD>(lstrlenW(text) * sizeof(wchar_t));
    return writeOrRemake([&](HKEY key) {
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
    });
}

// Built in this order, parents first; the runtime closes them in reverse at exit.
RegKey makerKey(HKEY_CURRENT_USER, settings::makerPath);
RegKey productKey(makerKey, settings::productName);
RegKey optionKey(productKey, settings::optionName);
RegKey backgroundKey(productKey, settings::backgroundName);
RegKey windowKey(productKey, settings::windowName);
RegKey fontKey(productKey, settings::fontName);
RegKey analogClockKey(fontKey, settings::analogClockName);
RegKey digitalClockKey(fontKey, settings::digitalClockName);
