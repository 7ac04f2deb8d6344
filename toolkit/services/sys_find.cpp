// Checked directory searches. The end of a directory is reported through an end flag, not
// as an error, so a walk loops until the flag is set or an error stops it.
#include "toolkit/base/fs_paths.h"
#include "toolkit/services/syscalls.h"
#include "toolkit/services/syserr.h"

ErrorBlock *xFindFirstFile(const char *pattern, WIN32_FIND_DATAA *data, HANDLE *find_out)
{
    HANDLE find = FindFirstFileA(pattern, data);
    syserr_store(find_out, find);
    if (find != INVALID_HANDLE_VALUE)
        return nullptr;
    return syserr_from_last("FindFirstFile", "%s", pattern);
}

namespace {

// The end of a search, or its error.
ErrorBlock *next_failed(int *end_out)
{
    ErrorBlock *e = nullptr;
    if (GetLastError() != ERROR_NO_MORE_FILES)
        e = syserr_from_last_set("FindNextFile", "");
    // A failure without a code gives no block: it is taken as the end of the directory too,
    // so a walk cannot loop for ever on a search that returns nothing more.
    if (!e)
        *end_out = 1;
    return e;
}

}  // namespace

ErrorBlock *xFindNextFile(HANDLE find, WIN32_FIND_DATAA *data, int *end_out)
{
    *end_out = 0;
    if (FindNextFileA(find, data))
        return nullptr;
    return next_failed(end_out);
}

ErrorBlock *xFindFirstFileW(const char *pattern, WIN32_FIND_DATAW *data, HANDLE *find_out)
{
    // No more units than the pattern's bytes.
    WCHAR wide[FS_LONG_PATH_SIZE];
    HANDLE find = INVALID_HANDLE_VALUE;
    if (MultiByteToWideChar(CP_ACP, 0, pattern, -1, wide, FS_LONG_PATH_SIZE))
        find = FindFirstFileW(wide, data);
    syserr_store(find_out, find);
    if (find != INVALID_HANDLE_VALUE)
        return nullptr;
    return syserr_from_last("FindFirstFile", "%s", pattern);
}

ErrorBlock *xFindNextFileW(HANDLE find, WIN32_FIND_DATAW *data, int *end_out)
{
    *end_out = 0;
    if (FindNextFileW(find, data))
        return nullptr;
    return next_failed(end_out);
}

ErrorBlock *xFindClose(HANDLE find)
{
    if (FindClose(find))
        return nullptr;
    return syserr_from_last("FindClose", nullptr);
}
