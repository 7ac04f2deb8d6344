// The temporary copy: made in the temporary directory, held open for deletion on close by a
// handle that the new process inherits, so the system deletes the file when the copy ends.
#include "uninstall/selfcopy.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "toolkit/base/memory.h"
#include "toolkit/services/syscalls.h"
#include "toolkit/services/syserr.h"
#include "uninstall/script.h"

namespace {

const char copy_leaf[] = "uninstallqx.exe";
const DWORD first_wait_ms = 1000;   // for the first process to end and free its file
const DWORD retry_ms = 100;
const DWORD retry_limit_ms = 10000;  // for all names together, so the copy always ends

// Failures that end when some other process lets go of the object or of what it holds.
bool still_in_use(const ErrorBlock *e)
{
    return e && (e->number == ERROR_ACCESS_DENIED || e->number == ERROR_SHARING_VIOLATION ||
                 e->number == ERROR_LOCK_VIOLATION || e->number == ERROR_DIR_NOT_EMPTY);
}

ErrorBlock *remove_one(const char *name)
{
    WIN32_FIND_DATAA data;
    HANDLE find;
    bool directory = false;
    if (!xFindFirstFile(name, &data, &find)) {
        (void)xFindClose(find);  // the entry is read: the search handle's close changes nothing
        directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    return directory ? xRemoveDirectory(name) : xDeleteFile(name);
}

}  // namespace

ErrorBlock *selfcopy_start(const char *own_name, const char *deferred)
{
    char copy[MAX_PATH];
    DWORD length = GetTempPathA(sizeof copy, copy);
    if (length == 0 || length + sizeof copy_leaf > sizeof copy)
        return syserr_from_last("GetTempPath", nullptr);
    strcat(copy, copy_leaf);
    // An older copy still running keeps its file: then nothing is started.
    ErrorBlock *e = xCopyFile(own_name, copy, FALSE);
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE held = INVALID_HANDLE_VALUE;
    if (!e)
        e = xCreateFile(copy, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherited,
                        OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr, &held);
    // The deferred names never end in a backslash, which would escape the closing quote.
    char *command = nullptr;
    if (!e)
        e = mem_alloc(&command, static_cast<long>(strlen(copy) + strlen(deferred) + 8));
    if (!e) {
        sprintf(command, "\"%s\" -u %s", copy, deferred);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                           nullptr, nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        } else {
            e = syserr_from_last("CreateProcess", "%s", copy);
        }
    }
    mem_free(&command);
    if (held != INVALID_HANDLE_VALUE)
        (void)xCloseHandle(held);  // the copy's start is what counts
    return e;
}

void selfcopy_remove(int count, char **names)
{
    Sleep(first_wait_ms);
    // A process's current directory cannot be removed: take the copy's own.
    char directory[MAX_PATH];
    DWORD length = GetTempPathA(sizeof directory, directory);
    if (length > 0 && length < sizeof directory)
        SetCurrentDirectoryA(directory);
    DWORD start = GetTickCount();
    for (int i = 0; i < count; i++) {
        char name[SCRIPT_NAME_SIZE];
        if (!script_name_accept(names[i], strlen(names[i]), name))
            continue;
        while (still_in_use(remove_one(name)) && GetTickCount() - start < retry_limit_ms)
            Sleep(retry_ms);
    }
}
