// The file copy: a file's data through one buffer of reads and writes, then its times and
// attributes, in place of CopyFile. Owns the copy buffer and the hook called between two
// buffers. Reaches the system through the checked calls only, so that the benchmark's floor
// can link it as well.
//
// Measured under Wine 8, `sync` before each round: forty 8 MiB files took 0.20-0.35 s (median
// 0.26) this way with buffers of 128 KiB to 1 MiB, 0.7-0.9 s with 4 MiB, and 0.25-0.43 s
// (median 0.31) by CopyFileA. For 3,000 files of 1-4 KiB the two cost the same (medians
// 1.8-2.2 s), so one way serves every size. A sequential-scan hint, a destination sized
// first, or reading to the empty read against stopping at the short one made no difference.
// What does cost: GetFileInformationByHandle (0.5 ms a call, as much as the rest of a small
// copy), a SetFileAttributes by name after every copy (0.2 ms) and the times set through a
// second open after the close (0.2 ms). So the attributes are read by name, all but
// read-only are given as the copy is created, and the times are set on the open handle.
#include "toolkit/services/fs.h"

#include <windows.h>

#include "toolkit/services/syscalls.h"
#include "toolkit/services/syserr.h"

namespace {

// The attributes a copy keeps: those a file is created with or given afterwards.
const DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// One buffer for each thread that copies (a run's copiers copy side by side), kept for the
// thread's life, so that it costs only the pages a copy touches: a tree of small files uses
// the first few. The hook is the thread's own too: only the run's own thread may show progress.
thread_local char buffer[FS_COPY_BUFFER_SIZE];

thread_local FsCopyHook copy_hook;
thread_local bool hook_stopped;

// The hook between two buffers, once the first buffer has come back full: the length is
// asked for only then, so that a small file costs no call more than it did.
ErrorBlock *between_buffers(HANDLE from, uint64_t written, uint64_t *length)
{
    if (!*length) {
        LARGE_INTEGER size;
        *length = GetFileSizeEx(from, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
    }
    ErrorBlock *e = copy_hook(written, *length, false);
    hook_stopped = e != nullptr;
    return e;
}

// Reads to the empty read that marks the end; a disk file writes all it is given or fails.
// *written counts what has been written.
ErrorBlock *copy_data(HANDLE from, HANDLE to, uint64_t *written)
{
    uint64_t length = 0;
    DWORD got = 0;
    ErrorBlock *e = nullptr;
    do {
        DWORD put = 0;
        e = xReadFile(from, buffer, FS_COPY_BUFFER_SIZE, &got, nullptr);
        if (!e && got)
            e = xWriteFile(to, buffer, got, &put, nullptr);
        if (!e && put != got)
            e = syserr_from_code(ERROR_DISK_FULL, "WriteFile", nullptr);
        *written += put;
        if (!e && got && copy_hook && (length || got == FS_COPY_BUFFER_SIZE))
            e = between_buffers(from, *written, &length);
    } while (!e && got);
    return e;
}

}  // namespace

ErrorBlock *fs_copy_raw(const char *source, const char *destination, bool *created_out)
{
    HANDLE from = INVALID_HANDLE_VALUE;
    HANDLE to = INVALID_HANDLE_VALUE;
    DWORD attributes = 0;
    FILETIME created, accessed, written;
    // The source is shared as CopyFile shares it: a file another program has open for
    // writing is copied as it stands.
    ErrorBlock *e = xCreateFile(source, GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr, &from);
    if (!e)
        e = xGetFileAttributes(source, &attributes);
    if (!e)
        e = xGetFileTime(from, &created, &accessed, &written);
    attributes &= KEPT_ATTRIBUTES;
    // Read-only is given once the data is written; the other attributes come with the file.
    // An existing destination is refused as CopyFile refuses it (ERROR_FILE_EXISTS).
    DWORD made = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (!e)
        e = xCreateFile(destination, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        made ? made : FILE_ATTRIBUTE_NORMAL, nullptr, &to);
    syserr_store(created_out, to != INVALID_HANDLE_VALUE);
    // A name made cut is no copy: what was made is the caller's to take away.
    if (!e && (e = fs_made_whole(destination, to)) != nullptr) {
        CloseHandle(to);
        CloseHandle(from);
        return e;
    }
    hook_stopped = false;
    uint64_t copied = 0;
    if (!e)
        e = copy_data(from, to, &copied);
    if (hook_stopped) {
        // The hook's error goes back as it is; what was written is the caller's to remove.
        CloseHandle(to);
        CloseHandle(from);
        return e;
    }
    // On the open handle: set after the last write, which would change them.
    if (!e)
        e = xSetFileTime(to, &created, &accessed, &written);
    // The code of the step that failed; a close that fails (a write the system delayed) is a
    // failed copy too, but only when nothing failed before it.
    uint32_t code = e ? static_cast<uint32_t>(e->number) : 0;
    if (to != INVALID_HANDLE_VALUE && (e = xCloseHandle(to)) != nullptr && !code)
        code = static_cast<uint32_t>(e->number);
    if (from != INVALID_HANDLE_VALUE)
        CloseHandle(from);  // a read handle has nothing left to report
    if (!code && (attributes & FILE_ATTRIBUTE_READONLY) &&
        (e = xSetFileAttributes(destination, attributes)) != nullptr)
        code = static_cast<uint32_t>(e->number);
    if (code)
        return syserr_from_code(code, "CopyFile", "%s %s", source, destination);
    // The copy is whole: nothing the hook says now can undo it.
    if (copy_hook)
        copy_hook(copied, copied, true);
    return nullptr;
}

FsCopyHook fs_copy_set_hook(FsCopyHook hook)
{
    FsCopyHook previous = copy_hook;
    copy_hook = hook;
    return previous;
}

bool fs_copy_stopped(void)
{
    return hook_stopped;
}
