// Names between the system's UTF-16 and the program's code page: a listed leaf converted, and
// the keys names are compared by ignoring case (their UTF-16 forms upper-cased by the system,
// written back as bytes). Apart from the rest of the filing layer, so that the uninstaller,
// which takes nothing else of it, reads and compares names as the program does.
#include "toolkit/services/fs.h"

#include <windows.h>

namespace {

// WC_ERR_INVALID_CHARS, which the headers of the oldest Windows the program builds for leave out.
const DWORD INVALID_CHARS_FAIL = 0x80;

}  // namespace

bool fs_leaf_from_wide(const wchar_t *wide, char *leaf, int size)
{
    // In UTF-8 every valid name converts, and the system will not tell whether a character was
    // replaced: invalid UTF-16 (a lone surrogate) is found by refusing it. In another code
    // page a character it cannot hold comes back replaced. Under Wine the bytes of a Unix name
    // that are not UTF-8 read as U+FFFD, which names no one object.
    static const bool utf8 = GetACP() == CP_UTF8;
    BOOL defaulted = FALSE;
    bool replaced = false;
    for (const WCHAR *w = wide; *w; w++)
        replaced = replaced || *w == 0xFFFD;
    int length = utf8 ? WideCharToMultiByte(CP_ACP, INVALID_CHARS_FAIL, wide, -1, leaf, size, nullptr, nullptr)
                      : WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, leaf, size, nullptr,
                                            &defaulted);
    // A name that cannot be converted, or whose form does not fit the leaf, is shown with its
    // ASCII characters and "?" for the others.
    if (length == 0) {
        leaf[0] = 0;
        for (int i = 0; i < size - 1 && wide[i]; i++) {
            leaf[i] = wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?';
            leaf[i + 1] = 0;
        }
        return false;
    }
    return !defaulted && !replaced;
}

ErrorBlock *fs_name_key(const char *name, char *key, int size)
{
    // Most names are ASCII, whose letters alone have upper-case forms: no call is needed.
    int i = 0;
    for (; i < size && static_cast<unsigned char>(name[i]) < 0x80; i++) {
        key[i] = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
        if (!name[i])
            return nullptr;
    }
    if (i == size)
        return error_from_number_args(ERR_MAXSTRING, "fs_name_key");
    // A name of the working path's bytes has no more units than those.
    WCHAR wide[FS_LONG_PATH_SIZE];
    WCHAR upper[FS_LONG_PATH_SIZE];
    int units = MultiByteToWideChar(CP_ACP, 0, name, -1, wide, FS_LONG_PATH_SIZE);
    if (units > 0)
        units = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide, units, upper, FS_LONG_PATH_SIZE);
    if (units <= 0)
        return error_from_number_args(ERR_MAXSTRING, "fs_name_key");
    int out = 0;
    for (int u = 0; u < units; u++) {
        unsigned value = upper[u];
        int bytes = value < 0x80 ? 1 : value < 0x800 ? 2 : 3;
        if (out + bytes > size)
            return error_from_number_args(ERR_MAXSTRING, "fs_name_key");
        if (bytes == 1) {
            key[out++] = static_cast<char>(value);
        } else if (bytes == 2) {
            key[out++] = static_cast<char>(0xC0 | value >> 6);
            key[out++] = static_cast<char>(0x80 | (value & 0x3F));
        } else {
            key[out++] = static_cast<char>(0xE0 | value >> 12);
            key[out++] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            key[out++] = static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return nullptr;
}
