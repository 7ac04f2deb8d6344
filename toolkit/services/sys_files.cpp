// Checked calls on files and directories. Failures name the call and the file or files, so
// a message shown to the user says which object could not be handled.
#include "toolkit/services/syscalls.h"
#include "toolkit/services/syserr.h"

// Turns the BOOL, handle or sentinel results of the Win32 file functions into null or an error
// block. Calls that take a name put it in the block, both names for a copy or move, while calls on
// an open handle can give only the name of the call. The block is built from the thread's
// last-error code, so no other system call may be put between a failing call and its report. A
// handle from xCreateFile serves the read, write, position and time calls until xCloseHandle ends
// it.
ErrorBlock *xCopyFile(const char *source, const char *destination, BOOL fail_if_exists)
{
    if (CopyFileA(source, destination, fail_if_exists))
        return nullptr;
    return syserr_from_last("CopyFile", "%s %s", source, destination);
}

ErrorBlock *xMoveFile(const char *old_name, const char *new_name)
{
    if (MoveFileA(old_name, new_name))
        return nullptr;
    return syserr_from_last("MoveFile", "%s %s", old_name, new_name);
}

ErrorBlock *xMoveFileEx(const char *old_name, const char *new_name, DWORD flags)
{
    if (MoveFileExA(old_name, new_name, flags))
        return nullptr;
    return syserr_from_last("MoveFileEx", "%s %s", old_name, new_name);
}

ErrorBlock *xDeleteFile(const char *name)
{
    // A read-only file is refused with ERROR_ACCESS_DENIED; its attribute has to be cleared first,
    // as xSetFileAttributes can do.
    if (DeleteFileA(name))
        return nullptr;
    return syserr_from_last("DeleteFile", "%s", name);
}

ErrorBlock *xRemoveDirectory(const char *name)
{
    // The system removes only an empty directory, so the contents must be deleted first.
    if (RemoveDirectoryA(name))
        return nullptr;
    return syserr_from_last("Remove Directory", "%s", name);
}

ErrorBlock *xCreateDirectory(const char *name, SECURITY_ATTRIBUTES *security)
{
    // Makes the last part of the path only. A missing parent is an error, and so is a directory
    // that already exists (ERROR_ALREADY_EXISTS).
    if (CreateDirectoryA(name, security))
        return nullptr;
    return syserr_from_last("Create Directory", "%s", name);
}

ErrorBlock *xGetFileAttributes(const char *name, DWORD *attributes_out)
{
    DWORD attributes = GetFileAttributesA(name);
    // Returns before the store, so on failure the caller's variable keeps its old value, unlike
    // the handle of xCreateFile.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return syserr_from_last("GetFileAttributes", "%s", name);
    syserr_store(attributes_out, attributes);
    return nullptr;
}

ErrorBlock *xGetFileAttributesEx(const char *name, WIN32_FILE_ATTRIBUTE_DATA *data_out)
{
    if (GetFileAttributesExA(name, GetFileExInfoStandard, data_out))
        return nullptr;
    return syserr_from_last("GetFileAttributesEx", "%s", name);
}

ErrorBlock *xSetFileAttributes(const char *name, DWORD attributes)
{
    if (SetFileAttributesA(name, attributes))
        return nullptr;
    return syserr_from_last("SetFileAttributes", "%s", name);
}

ErrorBlock *xCreateFile(const char *name, DWORD access, DWORD share, SECURITY_ATTRIBUTES *security,
                        DWORD disposition, DWORD flags, HANDLE templ, HANDLE *handle_out)
{
    // Stored before the test: a failed open leaves INVALID_HANDLE_VALUE with the caller.
    HANDLE handle = CreateFileA(name, access, share, security, disposition, flags, templ);
    syserr_store(handle_out, handle);
    if (handle != INVALID_HANDLE_VALUE)
        return nullptr;
    return syserr_from_last("CreateFile", "%s", name);
}

ErrorBlock *xSetFilePointer(HANDLE file, LONG distance, LONG *distance_high, DWORD method,
                            DWORD *position_out)
{
    // With a high part, a low part of all bits set is also a valid position: the system
    // then clears the last-error code, so syserr_from_last_set gives null.
    DWORD position = SetFilePointer(file, distance, distance_high, method);
    syserr_store(position_out, position);
    if (position != INVALID_SET_FILE_POINTER)
        return nullptr;
    // Seeking to 0x1FFFFFFFF, for example, gives a low part of 0xFFFFFFFF and a high part of 1
    // with a last-error code of 0, so the result is null. Using syserr_from_last here would report
    // that good seek as an error.
    return syserr_from_last_set("SetFilePointer", "");
}

ErrorBlock *xReadFile(HANDLE file, void *buffer, DWORD count, DWORD *read, OVERLAPPED *overlapped)
{
    // Reading at the end of a file succeeds with *read at 0, so a read loop must test the count as
    // well as the block. An overlapped request still in progress makes ReadFile return FALSE, and
    // so takes the error path with ERROR_IO_PENDING.
    if (ReadFile(file, buffer, count, read, overlapped))
        return nullptr;
    return syserr_from_last("ReadFile", nullptr);
}

ErrorBlock *xWriteFile(HANDLE file, const void *data, DWORD count, DWORD *written,
                       OVERLAPPED *overlapped)
{
    if (WriteFile(file, data, count, written, overlapped))
        return nullptr;
    return syserr_from_last("WriteFile", nullptr);
}

ErrorBlock *xGetFileTime(HANDLE file, FILETIME *created, FILETIME *accessed, FILETIME *written)
{
    if (GetFileTime(file, created, accessed, written))
        return nullptr;
    return syserr_from_last("GetFileTime", nullptr);
}

ErrorBlock *xSetFileTime(HANDLE file, const FILETIME *created, const FILETIME *accessed,
                         const FILETIME *written)
{
    // A null time pointer leaves that time of the file unchanged.
    if (SetFileTime(file, created, accessed, written))
        return nullptr;
    return syserr_from_last("SetFileTime", nullptr);
}

ErrorBlock *xCloseHandle(HANDLE handle)
{
    if (CloseHandle(handle))
        return nullptr;
    return syserr_from_last("CloseHandle", nullptr);
}

ErrorBlock *xGetFinalPathNameByHandle(HANDLE file, char *buffer, DWORD size, DWORD flags,
                                      DWORD *length_out)
{
    typedef DWORD(WINAPI * Function)(HANDLE, char *, DWORD, DWORD);
    // Looked up once and kept for later calls, a null result included. The module handle needs no
    // release, since GetModuleHandle adds no reference.
    static Function function = reinterpret_cast<Function>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA")));
    // Gives the caller a defined length even when the function does not exist.
    syserr_store(length_out, 0);
    if (!function)
        return syserr_from_code(ERROR_CALL_NOT_IMPLEMENTED, "GetFinalPathNameByHandle", nullptr);
    DWORD length = function(file, buffer, size, flags);
    // On success the length leaves out the terminating null; when the buffer is too small it is
    // the size needed, null included. A path of 20 characters gives 21 for a buffer of 20, which
    // is an error, and 20 for a buffer of 21, which fits. The caller can therefore allocate the
    // stored length and try again.
    syserr_store(length_out, length);
    if (length == 0)
        return syserr_from_last("GetFinalPathNameByHandle", nullptr);
    // Too small a buffer gives the size needed instead, with nothing written.
    if (length >= size)
        return syserr_from_code(ERROR_INSUFFICIENT_BUFFER, "GetFinalPathNameByHandle", nullptr);
    return nullptr;
}
