// Objects, links, open files, whole-file loading, the one shared directory enumeration and
// the time stamp of catalogue records. Every name is canonicalised into a FS_PATH_SIZE working
// copy and handed to the raw variant, which checks its length and acts on it literally; the
// system is reached only through the checked calls.
#include "toolkit/services/fs.h"

#include <cstring>

#include "toolkit/base/memory.h"
#include "toolkit/base/strings.h"
#include "toolkit/services/syscalls.h"

static_assert(FS_PATH_CHARS == MAX_PATH, "a working path is the system's longest path");
static_assert(FS_ATTRIBUTE_READ_ONLY == FILE_ATTRIBUTE_READONLY, "the system's bit");
static_assert(FS_ATTRIBUTE_LINK == FILE_ATTRIBUTE_REPARSE_POINT, "the system's bit");
static_assert(FS_ERROR_FILE_EXISTS == ERROR_FILE_EXISTS && FS_ERROR_ALREADY_EXISTS == ERROR_ALREADY_EXISTS,
              "the system's codes");

namespace {

// FILETIME of 00:00 UTC on 1 January 1900 (109207 days after 1601).
const int64_t FILETIME_1900 = FS_FILE_TIME_1900;

// The search handle shared by the whole program; null when no enumeration is open.
HANDLE enum_handle;

// A leaf too long for the file system fails with this code: that is an error to report,
// unlike a name that is simply not there.
bool name_too_long_for_call(const ErrorBlock *e)
{
    return e->number == ERROR_FILENAME_EXCED_RANGE;
}

void info_from_catalogue(ObjectInfo *info, DWORD attributes, DWORD length_high, DWORD length,
                         const FILETIME *written, int32_t file_type)
{
    info->written = fs_file_time(written);
    int64_t time = fs_time_from_file_time(info->written);
    info->type = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? OBJECT_DIRECTORY : OBJECT_FILE;
    info->length = static_cast<uint64_t>(length_high) << 32 | length;
    info->load = 0xFFF00000u | (static_cast<uint32_t>(file_type & 0xFFF) << 8)
                 | (static_cast<uint32_t>(time >> 32) & 0xFF);
    info->exec = static_cast<uint32_t>(time);
    info->attributes = attributes;
    info->file_type = file_type;
    info->name_lossy = false;
    info->special = false;
}

// Under Wine 8 the catalogue lists a FIFO, a socket or a device of a Unix file system as an
// empty file with the archive attribute (0x20, length 0), and the object's own record cannot
// be read: GetFileAttributes fails with ERROR_INVALID_PARAMETER, where a file that went away
// since gives "not found". (Opened, a FIFO is a pipe and a device a character device to
// GetFileType; a socket does not open, error 433.) So only an entry listed as an empty file
// takes the look, one call in the process. A name that does not fit is no such object: the
// system could not name it either.
bool special_object(const char *directory, const ObjectInfo *info)
{
    if (info->type != OBJECT_FILE || info->length != 0)
        return false;
    char path[FS_LONG_PATH_SIZE];
    DWORD attributes;
    if (fs_join(path, sizeof path, directory, info->name))
        return false;
    ErrorBlock *e = xGetFileAttributes(path, &attributes);
    return e && e->number == ERROR_INVALID_PARAMETER;
}

bool is_dot_entry(const WCHAR *name)
{
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

}  // namespace

int64_t fs_file_time(const FILETIME *time)
{
    return static_cast<int64_t>((static_cast<uint64_t>(time->dwHighDateTime) << 32)
                                | time->dwLowDateTime);
}

int64_t fs_time_from_filetime(const FILETIME *time)
{
    return fs_time_from_file_time(fs_file_time(time));
}

void fs_filetime_from_time(int64_t centiseconds, FILETIME *time_out)
{
    uint64_t ticks = static_cast<uint64_t>(centiseconds * FS_FILE_TIME_PER_CENTISECOND + FILETIME_1900);
    time_out->dwLowDateTime = static_cast<DWORD>(ticks);
    time_out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

int64_t fs_info_time(const ObjectInfo *info)
{
    return (static_cast<int64_t>(info->load & 0xFF) << 32) | info->exec;
}

ErrorBlock *fs_object_type_raw(const char *name, int *type_out)
{
    *type_out = OBJECT_NOTHING;
    if (!name)
        return nullptr;
    if (ErrorBlock *e = fs_name_fits(name))
        return e;
    DWORD attributes;
    if (ErrorBlock *e = xGetFileAttributes(name, &attributes))
        return name_too_long_for_call(e) ? e : nullptr;
    *type_out = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? OBJECT_DIRECTORY : OBJECT_FILE;
    return nullptr;
}

ErrorBlock *fs_object_type(const char *name, int *type_out)
{
    *type_out = OBJECT_NOTHING;
    if (!name)
        return nullptr;
    char work[FS_PATH_SIZE];
    ErrorBlock *e = fs_canonicalise(name, work, sizeof work);
    if (!e)
        e = fs_object_type_raw(work, type_out);
    return e;
}

ErrorBlock *fs_read_info_raw(const char *name, ObjectInfo *info_out)
{
    info_out->type = OBJECT_NOTHING;
    if (ErrorBlock *e = fs_name_fits(name))
        return e;
    // The object's own record, not a directory search: under Wine the search goes through
    // the server and costs some thirty times as much. A FIFO, socket or device has none
    // there (special_object) and reads as nothing.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (ErrorBlock *e = xGetFileAttributesEx(name, &data))
        return name_too_long_for_call(e) ? e : nullptr;
    info_from_catalogue(info_out, data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                        &data.ftLastWriteTime, fs_file_type(name));
    return nullptr;
}

ErrorBlock *fs_read_info(const char *name, ObjectInfo *info_out)
{
    char work[FS_PATH_SIZE];
    ErrorBlock *e = fs_canonicalise(name, work, sizeof work);
    if (e)
        info_out->type = OBJECT_NOTHING;
    else
        e = fs_read_info_raw(work, info_out);
    return e;
}

ErrorBlock *fs_create_dir_raw(const char *name, bool *created_out)
{
    if (created_out)
        *created_out = false;
    ErrorBlock *e = fs_name_fits(name);
    if (e)
        return e;
    // Only the last level is made; anything already there of that name is left alone. The
    // creation is tried first: under Wine a look-up of a missing name scans the directory.
    e = xCreateDirectory(name, nullptr);
    if (!e) {
        e = fs_made_whole(name, nullptr);
        if (e)
            RemoveDirectoryA(name);
        else if (created_out)
            *created_out = true;
        return e;
    }
    if (e->number == ERROR_ALREADY_EXISTS)
        return nullptr;
    // Some refusals come before the look-up (a drive's root): what is there is no error. The
    // look-up's calls fill the system error block the refusal is in.
    static ErrorBlock refusal;
    e = error_hold(&refusal, e);
    ObjectInfo info;
    ErrorBlock *look = fs_read_info_raw(name, &info);
    if (look || info.type != OBJECT_NOTHING)
        return look;
    return e;
}

ErrorBlock *fs_create_dir(const char *name)
{
    char work[FS_PATH_SIZE];
    ErrorBlock *e = fs_canonicalise(name, work, sizeof work);
    if (!e)
        e = fs_create_dir_raw(work);
    return e;
}

ErrorBlock *fs_delete_raw(const char *name)
{
    int type = OBJECT_NOTHING;
    ErrorBlock *e = fs_object_type_raw(name, &type);
    if (!e)
        // A missing name goes to DeleteFile too, so the caller gets the system's own error.
        e = type == OBJECT_DIRECTORY ? xRemoveDirectory(name) : xDeleteFile(name);
    return e;
}

ErrorBlock *fs_set_attributes_raw(const char *name, uint32_t attributes)
{
    if (ErrorBlock *e = fs_name_fits(name))
        return e;
    return xSetFileAttributes(name, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
}

ErrorBlock *fs_delete(const char *name)
{
    char work[FS_PATH_SIZE];
    ErrorBlock *e = fs_canonicalise(name, work, sizeof work);
    if (!e)
        e = fs_delete_raw(work);
    return e;
}

ErrorBlock *fs_rename_raw(const char *old_name, const char *new_name)
{
    ErrorBlock *e = fs_name_fits(old_name);
    if (!e)
        e = fs_name_fits(new_name);
    if (!e)
        e = xMoveFile(old_name, new_name);
    // A name made cut goes back to the old one, so that nothing is left under another name.
    if (!e && (e = fs_made_whole(new_name, nullptr)) != nullptr)
        MoveFileA(new_name, old_name);
    return e;
}

ErrorBlock *fs_made_whole(const char *name, FsHandle handle)
{
    // A name of 85 characters or fewer takes at most 255 bytes in UTF-8: it is made whole or
    // refused, and reading it back would cost a call for every object made.
    const char *leaf = fs_leaf(name);
    if (fs_name_chars(leaf) <= 85)
        return nullptr;
    HANDLE opened = INVALID_HANDLE_VALUE;
    ErrorBlock *e = handle
                        ? nullptr
                        : xCreateFile(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr, &opened);
    char made[FS_LONG_PATH_SIZE];
    if (!e)
        e = xGetFinalPathNameByHandle(handle ? handle : opened, made, sizeof made, 0,
                                      nullptr);
    if (opened != INVALID_HANDLE_VALUE)
        CloseHandle(opened);
    // A system without the call makes every name it accepts whole.
    if (e && e->number == ERROR_CALL_NOT_IMPLEMENTED)
        return nullptr;
    if (!e && strcmp(fs_leaf(made), leaf) != 0)
        e = fs_cut_short(name);
    return e;
}

ErrorBlock *fs_rename(const char *old_name, const char *new_name)
{
    char old_work[FS_PATH_SIZE];
    char new_work[FS_PATH_SIZE];
    ErrorBlock *e = fs_canonicalise(old_name, old_work, sizeof old_work);
    if (!e)
        e = fs_canonicalise(new_name, new_work, sizeof new_work);
    if (!e)
        e = fs_rename_raw(old_work, new_work);
    return e;
}

namespace {

// The path the system resolves name to, opened for no access at all, so that neither a lock
// nor another program's sharing mode stands in the way; a directory opens only with backup
// semantics. Under Wine the path names the drive whose root is the object's nearest ancestor
// (a drive letter mapped to a directory in dosdevices, else Z:) and always the same one, so
// the text is the directory's identity there too; the volume serial number and file index
// of GetFileInformationByHandle are no identity under Wine, which gives 0 as the serial
// number of every drive.
ErrorBlock *final_path(const char *name, char *buffer, DWORD size)
{
    HANDLE object;
    ErrorBlock *e = xCreateFile(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr,
                                &object);
    if (e)
        return e;
    e = xGetFinalPathNameByHandle(object, buffer, size, 0, nullptr);
    ErrorBlock *closed = xCloseHandle(object);
    return e ? e : closed;
}

bool resolved_path(const char *name, char *buffer, DWORD size)
{
    return final_path(name, buffer, size) == nullptr;
}

// Cuts the last level off a full path in place, keeping the separator of a drive's root;
// false when there is no level above.
bool cut_to_parent(char *path)
{
    char *separator = strrchr(path, '\\');
    if (!separator || separator - path < 2)
        return false;
    bool drive_root = separator - path == 2 && path[1] == ':';
    if (drive_root && !separator[1])
        return false;
    separator[drive_root ? 1 : 0] = 0;
    return true;
}

// The path without the system's "\\?\" prefix: "\\?\C:\A" is "C:\A", "\\?\UNC\server\share"
// is "\\server\share".
const char *without_long_prefix(char *path)
{
    if (strncmp(path, "\\\\?\\UNC\\", 8) == 0) {
        path[6] = '\\';
        return path + 6;
    }
    return strncmp(path, "\\\\?\\", 4) == 0 ? path + 4 : path;
}

}  // namespace

ErrorBlock *fs_final_path(const char *name, char *buffer, int size)
{
    if (ErrorBlock *e = fs_name_fits(name))
        return e;
    char level[FS_PATH_SIZE];
    strcpy(level, name);
    char resolved[FS_LONG_PATH_SIZE];
    const char *found = name;
    const char *rest = "";
    for (;;) {
        // A level that cannot be opened (missing, or not to be had) gives way to its parent.
        if (resolved_path(level, resolved, sizeof resolved)) {
            found = without_long_prefix(resolved);
            rest = name + strlen(level);
            while (*rest == '\\')
                rest++;
            break;
        }
        if (!cut_to_parent(level))
            break;
    }
    if (strlen(found) + 1 + strlen(rest) >= static_cast<size_t>(size))
        return fs_too_long(name);
    strcpy(buffer, found);
    return *rest ? fs_strcat(buffer, size, rest) : nullptr;
}

bool fs_is_link(const char *name, uint32_t attributes)
{
    if (fs_link_attribute(attributes))
        return true;
    const char *leaf = fs_leaf(name);
    if (leaf == name || !*leaf || strlen(name) >= FS_PATH_SIZE)
        return false;
    // The directory keeps its separator, so that a drive's root stays "C:\".
    char directory[FS_PATH_SIZE];
    memcpy(directory, name, static_cast<size_t>(leaf - name));
    directory[leaf - name] = 0;
    // Long enough for the "\\?\" form of any FS_PATH_SIZE name.
    char object_path[FS_LONG_PATH_SIZE];
    char expected[FS_LONG_PATH_SIZE];
    if (!resolved_path(name, object_path, sizeof object_path))
        return false;
    // A name that resolves to itself has no link on its way; the directory need not be opened.
    if (strncmp(object_path, "\\\\?\\", 4) == 0 && strings_compare_ci(object_path + 4, name) == 0)
        return false;
    if (!resolved_path(directory, expected, sizeof expected)
        || fs_strcat(expected, sizeof expected, leaf))
        return false;
    return strings_compare_ci(object_path, expected) != 0;
}

ErrorBlock *fs_open_raw(const char *name, char mode, HANDLE *handle_out)
{
    *handle_out = nullptr;
    ErrorBlock *e = fs_name_fits(name);
    if (e)
        return e;
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition;
    if (mode == 'r') {
        access = GENERIC_READ;
        disposition = OPEN_EXISTING;
    } else if (mode == 'u') {
        disposition = OPEN_ALWAYS;
    } else {
        int type;
        e = fs_object_type_raw(name, &type);
        if (e)
            return e;
        disposition = type == OBJECT_FILE ? TRUNCATE_EXISTING : CREATE_NEW;
    }
    HANDLE handle;
    e = xCreateFile(name, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                    nullptr, &handle);
    bool created = !e && (disposition == CREATE_NEW ||
                          (disposition == OPEN_ALWAYS && GetLastError() != ERROR_ALREADY_EXISTS));
    // A log or report made under a name cut short is not kept.
    if (!e && mode != 'r' && (e = fs_made_whole(name, handle)) != nullptr) {
        CloseHandle(handle);
        if (created)
            DeleteFileA(name);
        return e;
    }
    if (!e)
        *handle_out = handle;
    return e;
}

ErrorBlock *fs_open(const char *name, char mode, HANDLE *handle_out)
{
    *handle_out = nullptr;
    char work[FS_PATH_SIZE];
    ErrorBlock *e = fs_canonicalise(name, work, sizeof work);
    if (!e)
        e = fs_open_raw(work, mode, handle_out);
    return e;
}

ErrorBlock *fs_close(HANDLE handle, ErrorBlock *earlier)
{
    // A failing close refills the shared system error block, which may hold the earlier error.
    static ErrorBlock held;
    earlier = error_hold(&held, earlier);
    ErrorBlock *e = xCloseHandle(handle);
    return earlier ? earlier : e;
}

ErrorBlock *fs_read(HANDLE handle, void *buffer, uint32_t count)
{
    char *at = static_cast<char *>(buffer);
    while (count > 0) {
        DWORD got;
        if (ErrorBlock *e = xReadFile(handle, at, count, &got, nullptr))
            return e;
        if (got == 0)
            return error_from_number(ERR_READ);
        at += got;
        count -= got;
    }
    return nullptr;
}

ErrorBlock *fs_write(HANDLE handle, const void *data, uint32_t count)
{
    const char *at = static_cast<const char *>(data);
    while (count != 0) {
        DWORD put;
        if (ErrorBlock *e = xWriteFile(handle, at, count, &put, nullptr))
            return e;
        if (put == 0)
            return error_from_number(ERR_WRITE);
        at += put;
        count -= put;
    }
    return nullptr;
}

ErrorBlock *fs_read_some(HANDLE handle, void *buffer, uint32_t count, uint32_t *got_out)
{
    DWORD got = 0;
    ErrorBlock *e = xReadFile(handle, buffer, count, &got, nullptr);
    *got_out = got;
    return e;
}

ErrorBlock *fs_write_some(HANDLE handle, const void *data, uint32_t count, uint32_t *written_out)
{
    DWORD written = 0;
    ErrorBlock *e = xWriteFile(handle, data, count, &written, nullptr);
    *written_out = written;
    return e;
}

ErrorBlock *fs_seek(HANDLE handle, uint32_t position)
{
    return xSetFilePointer(handle, static_cast<LONG>(position), nullptr, FILE_BEGIN, nullptr);
}

ErrorBlock *fs_load(const char *name, void *buffer)
{
    ObjectInfo info;
    ErrorBlock *e = fs_read_info(name, &info);
    if (e || info.type != OBJECT_FILE)
        return e;
    if (info.length > INT32_MAX)
        return error_from_number(ERR_NOMEM);  // no buffer of the process holds it
    HANDLE handle;
    e = fs_open(name, 'r', &handle);
    if (!e)
        e = fs_close(handle, fs_read(handle, buffer, static_cast<uint32_t>(info.length)));
    return e;
}

ErrorBlock *fs_load_alloc(const char *name, char **block_out, uint32_t *length_out)
{
    *block_out = nullptr;
    *length_out = 0;
    ObjectInfo info;
    ErrorBlock *e = fs_read_info(name, &info);
    if (e || info.type != OBJECT_FILE)
        return e;
    // An empty file still gives a block (of one zero byte), so callers can test the block.
    // A file larger than a block can be is refused as a block of its size would be.
    if (info.length > INT32_MAX)
        return error_from_number(ERR_NOMEM);
    e = mem_alloc(block_out, static_cast<long>(info.length));
    HANDLE handle = nullptr;
    if (!e)
        e = fs_open(name, 'r', &handle);
    if (!e)
        e = fs_close(handle, fs_read(handle, *block_out, static_cast<uint32_t>(info.length)));
    if (e)
        mem_free(block_out);
    else
        *length_out = static_cast<uint32_t>(info.length);
    return e;
}

void fs_enum_begin(void)
{
    enum_handle = nullptr;
}

HANDLE fs_enum_save(void)
{
    return enum_handle;
}

void fs_enum_restore(HANDLE handle)
{
    enum_handle = handle;
}

ErrorBlock *fs_enum_end(void)
{
    if (!enum_handle)
        return nullptr;
    ErrorBlock *e = xFindClose(enum_handle);
    enum_handle = nullptr;
    return e;
}

ErrorBlock *fs_enum_next(const char *directory, ObjectInfo *info_out, const char *pattern,
                         int *finished_out)
{
    // Every call reads the directory: the first to start the enumeration, the others to
    // look at an entry listed as an empty file (special_object).
    char work[FS_PATH_SIZE];
    if (ErrorBlock *e = fs_canonicalise(directory, work, sizeof work)) {
        *finished_out = 1;
        return e;
    }
    return fs_enum_next_raw(work, info_out, pattern, finished_out);
}

ErrorBlock *fs_enum_next_raw(const char *directory, ObjectInfo *info_out, const char *pattern,
                             int *finished_out)
{
    *finished_out = 1;
    // Searched with the file system's own names: the code page's version of a name it cannot
    // hold has "?" in it, which the system would take for a pattern.
    WIN32_FIND_DATAW data;
    bool have_entry = false;
    if (!enum_handle) {
        // A pattern that does not fit is an error: a cut one would search another directory.
        char work[FS_PATH_SIZE];
        ErrorBlock *e = nullptr;
        if (strings_copy_path(work, directory, sizeof work)
            || (pattern && *pattern && fs_strcat(work, sizeof work, pattern)) || !fs_path_fits(work))
            e = fs_too_long(directory);
        HANDLE find = nullptr;
        if (!e)
            e = xFindFirstFileW(work, &data, &find);
        if (e)
            return e;
        enum_handle = find;
        have_entry = true;
    }
    for (;;) {
        if (!have_entry) {
            int end = 0;
            ErrorBlock *e = xFindNextFileW(enum_handle, &data, &end);
            if (e || end) {
                (void)xFindClose(enum_handle);  // the search's own error or end comes first
                enum_handle = nullptr;
                return e;
            }
        }
        have_entry = false;
        if (!is_dot_entry(data.cFileName))
            break;
    }
    bool exact = fs_leaf_from_wide(data.cFileName, info_out->name, sizeof info_out->name);
    info_from_catalogue(info_out, data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                        &data.ftLastWriteTime, fs_file_type(info_out->name));
    info_out->name_lossy = !exact;
    info_out->special = special_object(directory, info_out);
    *finished_out = 0;
    return nullptr;
}

namespace {

ErrorBlock *enum_each(const char *directory, const char *pattern, FsVisit visit, void *context,
                      ErrorBlock *(*next)(const char *, ObjectInfo *, const char *, int *))
{
    FsHandle saved = fs_enum_save();
    fs_enum_begin();
    ErrorBlock *e = nullptr;
    bool stop = false;
    while (!e && !stop) {
        ObjectInfo info;
        int finished = 0;
        e = next(directory, &info, pattern, &finished);
        if (e || finished)
            break;
        e = visit(context, &info, &stop);
    }
    ErrorBlock *end = fs_enum_end();
    fs_enum_restore(saved);
    return e ? e : end;
}

}  // namespace

ErrorBlock *fs_enum_each(const char *directory, const char *pattern, FsVisit visit, void *context)
{
    return enum_each(directory, pattern, visit, context, fs_enum_next);
}

ErrorBlock *fs_enum_each_raw(const char *directory, const char *pattern, FsVisit visit,
                             void *context)
{
    return enum_each(directory, pattern, visit, context, fs_enum_next_raw);
}
