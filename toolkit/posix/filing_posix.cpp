// The engine's filing over POSIX calls, for the native build: the engine's logic runs there on
// real directories under the sanitizers. The engine's names use "\" between components, as
// on Windows; each call turns them into "/" and every name given back into "\", so that a
// full path of the engine ("\tmp\run\primary") is a POSIX one with its separators turned.
// The record of partial copies lives in memory, one record a store name, for the life of the
// process; the report goes to a numbered file in the directory TMPDIR names (or /tmp). Errors
// carry the Windows codes of the same failures (2 not found, 5 refused, 80 exists, 112 disk
// full, 145 directory not empty, 206 name too long), so that the engine sees one meaning.
#include "toolkit/base/filing.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <locale.h>

#include "toolkit/base/memory.h"
#include "toolkit/base/strings.h"
#include "toolkit/base/timefmt.h"

// Made by open_file and freed by close_file, which also closes the descriptor.
struct FilingFile {
    int fd;
};

// The pool's threads take the queue's tasks in turn under its mutex; a thread that ends a task
// counts it and wakes the waiter.
struct FilingPool {
    // Guards the queue, head, count, closing and the two counters; a task itself runs with it
    // released.
    pthread_mutex_t lock;
    pthread_cond_t queued;  // a task is queued, or the pool ends
    pthread_cond_t ended;   // a task has ended
    struct {
        FilingTask task;
        void *context;
    } queue[FILING_POOL_QUEUE];
    // The index of the oldest queued task. The queue is a ring: the next free slot lies count
    // places further on, modulo FILING_POOL_QUEUE.
    int32_t head;
    int32_t count;
    bool closing;
    // Compared with waited for equality alone, so wrapping round does no harm.
    uint32_t finished;  // tasks ended
    uint32_t waited;    // of them, those the last wait saw
    pthread_t threads[FILING_POOL_THREADS];
    int32_t thread_count;
};

struct FilingStream {
    int fd;
    bool through;
    // The offset the caller sees, buffered bytes included: it equals flushed + used.
    int32_t position;
    char *buffer;  // memory block: the bytes not yet written, from flushed on
    int32_t used;
    int32_t flushed;  // file offset of the buffer's first byte
    int failed;       // errno of a flush that failed where no error could be returned
    char path[FS_LONG_PATH_SIZE];
};

namespace {

const int32_t STREAM_BUFFER_SIZE = 32768;
const uint32_t COPY_BUFFER_SIZE = 256 << 10;
const int64_t FILE_TIME_1970 = 116444736000000000LL;

// The system error block, apart from the toolkit's, as on Windows, one a thread as there;
// message_length is where the call's name starts in its text.
thread_local ErrorBlock system_error;
// Zero when the message filled the whole text; reason then uses the text as it stands.
thread_local size_t message_length;

// Maps an errno to the Windows code of the same failure by walking the table; an errno it does not
// list falls through to the general code at the end.
int32_t windows_code(int error)
{
    static const struct {
        int error;
        int32_t code;
    } codes[] = {{ENOENT, 2},    {ENOTDIR, 3},   {EACCES, 5},   {EPERM, 5},      {EROFS, 19},
                 {EBUSY, 32},    {EEXIST, FS_ERROR_FILE_EXISTS}, {ENOSPC, 112}, {EDQUOT, 112},
                 {ENOTEMPTY, 145}, {ENAMETOOLONG, 206}, {EISDIR, 5}, {EXDEV, 17}};
    for (const auto &row : codes) {
        if (row.error == error)
            return row.code;
    }
    return 31;  // the system's "a device attached to the system is not functioning"
}

// "message (call) (code) (names)", as the system's errors read.
[[nodiscard]] ErrorBlock *fail_code(int32_t code, const char *message, const char *call, const char *names)
{
    // The block is refilled by the next failure on the same thread. Code that makes further calls
    // before returning an error therefore saves the content first and puts it back.
    system_error.number = code;
    snprintf(system_error.text, sizeof system_error.text, "%s (%s) (%d) (%s)", message, call,
             static_cast<int>(code), names);
    // For "File exists (mkdir) (80) (...)" this is 11, so reason can cut the text back to "File
    // exists".
    message_length = strlen(message) < sizeof system_error.text ? strlen(message) : 0;
    return &system_error;
}

[[nodiscard]] ErrorBlock *fail(int error, const char *call, const char *names)
{
    return fail_code(windows_code(error), strerror(error), call, names);
}

[[nodiscard]] ErrorBlock *fail2(int error, const char *call, const char *first, const char *second)
{
    // Names too long for the buffer are cut short by snprintf; they serve the message alone.
    char names[2 * FS_PATH_SIZE + 1];
    snprintf(names, sizeof names, "%s %s", first, second);
    return fail(error, call, names);
}

// The POSIX form of an engine name, into a FS_LONG_PATH_SIZE buffer.
[[nodiscard]] ErrorBlock *native(const char *name, char *out)
{
    ErrorBlock *e = fs_name_fits(name);
    if (!e)
        e = strings_copy_checked(out, name, FS_LONG_PATH_SIZE);
    // The error is tested before the character, since out holds no text when the name was refused.
    for (char *p = out; !e && *p; p++) {
        if (*p == '\\')
            *p = '/';
    }
    return e;
}

void engine_form(char *name)
{
    for (char *p = name; *p; p++) {
        if (*p == '/')
            *p = '\\';
    }
}

// Counts units of 100 ns: one second adds 10000000, and 500 ns add 5.
int64_t file_time(const struct timespec &t)
{
    return FILE_TIME_1970 + static_cast<int64_t>(t.tv_sec) * 10000000 + t.tv_nsec / 100;
}

// The record of an object from its status (through a link, unless the link leads nowhere).
void info_from_status(ObjectInfo *info, const struct stat &st, bool link, const char *leaf)
{
    // Whatever is not a directory counts as a file here; special marks the objects that are
    // neither a directory nor a regular file.
    info->type = S_ISDIR(st.st_mode) ? OBJECT_DIRECTORY : OBJECT_FILE;
    info->length = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    info->attributes = info->type == OBJECT_DIRECTORY ? 0x10 : 0x20;
    if (!(st.st_mode & S_IWUSR))
        info->attributes |= FS_ATTRIBUTE_READ_ONLY;
    if (link)
        info->attributes |= FS_ATTRIBUTE_LINK;
    info->written = file_time(st.st_mtim);
    int64_t stamp = fs_time_from_file_time(info->written);
    info->file_type = info->type == OBJECT_DIRECTORY ? 0x1000 : fs_file_type(leaf);
    // The file type goes into bits 8 to 19 and the top byte of the 40-bit time stamp into the
    // lowest byte; exec takes the other 32 bits. Type 0xFFF with a top byte of 0x49 gives
    // 0xFFFFFF49. A directory's 0x1000 is masked to 0, giving 0xFFF00049.
    info->load = 0xFFF00000u | (static_cast<uint32_t>(info->file_type & 0xFFF) << 8)
                 | static_cast<uint32_t>((stamp >> 32) & 0xFF);
    info->exec = static_cast<uint32_t>(stamp);
    info->name_lossy = false;
    info->special = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
    strings_copy(info->name, leaf, sizeof info->name);
}

// Nothing there is type OBJECT_NOTHING and no error; a FIFO, socket or device reads as
// nothing, as the system's record of one does on Windows.
[[nodiscard]] ErrorBlock *status_of(const char *path, ObjectInfo *info, bool enumerated)
{
    info->type = OBJECT_NOTHING;
    struct stat st;
    // ENOTDIR means that a level above is a file, so nothing can be there either.
    if (lstat(path, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? nullptr : fail(errno, "lstat", path);
    bool link = S_ISLNK(st.st_mode);
    struct stat target;
    // A link takes its target's type, size and times. One that leads nowhere is made to look like
    // a regular file with the link's permissions, so it is still seen as something that occupies
    // the name.
    if (link && stat(path, &target) == 0)
        st = target;
    else if (link)
        st.st_mode = S_IFREG | (st.st_mode & 0777);
    const char *slash = strrchr(path, '/');
    info_from_status(info, st, link, slash ? slash + 1 : path);
    // A walk through a directory keeps the special object, so that delete_entry can report it and
    // leave it.
    if (info->special && !enumerated)
        info->type = OBJECT_NOTHING;
    return nullptr;
}

[[nodiscard]] ErrorBlock *read_info_raw(const char *name, ObjectInfo *info_out)
{
    char path[FS_LONG_PATH_SIZE];
    // Set before the name is converted, so a name that is refused also reads as nothing.
    info_out->type = OBJECT_NOTHING;
    ErrorBlock *e = native(name, path);
    return e ? e : status_of(path, info_out, false);
}

[[nodiscard]] ErrorBlock *object_type(const char *name, int *type_out)
{
    ObjectInfo info;
    ErrorBlock *e = read_info_raw(name, &info);
    *type_out = info.type;
    return e;
}

// Asks lstat rather than trusting the attributes passed in. A name that is refused or not there
// counts as no link.
bool is_link(const char *name, uint32_t)
{
    char path[FS_LONG_PATH_SIZE];
    struct stat st;
    return !native(name, path) && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// The name is taken as it stands: "." and ".." are not resolved. On failure the buffer holds an
// empty string.
[[nodiscard]] ErrorBlock *canonicalise(const char *name, char *buffer, int size)
{
    ErrorBlock *e = strings_copy_checked(buffer, name, size);
    if (e)
        buffer[0] = 0;
    return e;
}

[[nodiscard]] ErrorBlock *full_path(const char *name, char *buffer, int size)
{
    char cwd[FS_LONG_PATH_SIZE] = "";
    // Both separators mark a full path, so a name already in POSIX form is not put behind the
    // current directory.
    bool relative = name[0] != '/' && name[0] != '\\';
    if (relative && !getcwd(cwd, sizeof cwd))
        return fail(errno, "getcwd", name);
    // The current directory comes with "/" and the name may have "\"; engine_form evens them out
    // below. With "/tmp" current, "run\a" becomes "\tmp\run\a".
    ErrorBlock *e = relative ? strings_format(size, nullptr, buffer, "%s/%s", cwd, name)
                             : strings_copy_checked(buffer, name, size);
    if (e) {
        buffer[0] = 0;
        return e;
    }
    engine_form(buffer);
    return nullptr;
}

// realpath of the nearest level of name that is there, with the rest after it.
[[nodiscard]] ErrorBlock *final_path(const char *name, char *buffer, int size)
{
    char path[FS_LONG_PATH_SIZE];
    ErrorBlock *e = native(name, path);
    if (e)
        return e;
    // The path is cut at cut and tried, then shortened by one component until realpath finds it.
    // For "/tmp/run/new" with no "new" there, the cut moves from 12 to the slash at 8, "/tmp/run"
    // is resolved and "/new" follows it.
    size_t cut = strlen(path);
    char resolved[PATH_MAX];
    while (cut > 0) {
        char kept = path[cut];
        path[cut] = 0;
        bool found = realpath(path, resolved) != nullptr;
        // The character is put back at once, because the part after the cut is needed for the
        // result.
        path[cut] = kept;
        if (found)
            break;
        // Steps back to the slash before the last component tried, or to 0 when none is left.
        while (cut > 0 && path[--cut] != '/') {
        }
    }
    // No level could be resolved, so the name is returned as it was given.
    if (cut == 0)
        return strings_copy_checked(buffer, name, size) ? fs_too_long(name) : nullptr;
    // The rest brings its own slash, so a resolved "/" adds nothing: "/tmp/../new" gives "/new",
    // not "//new".
    e = strings_format(size, nullptr, buffer, "%s%s", strcmp(resolved, "/") == 0 ? "" : resolved,
                  path + cut);
    if (e)
        return fs_too_long(name);
    engine_form(buffer);
    return nullptr;
}

[[nodiscard]] ErrorBlock *enumerate(const char *directory, FsVisit visit, void *context)
{
    char path[FS_LONG_PATH_SIZE];
    ErrorBlock *e = native(directory, path);
    if (e)
        return e;
    DIR *dir = opendir(path);
    if (!dir)
        return fail(errno, "opendir", path);
    // One buffer serves all entries: each leaf is written after this length, and the path is cut
    // back to it before the visit.
    size_t length = strlen(path);
    bool stop = false;
    while (!e && !stop) {
        // readdir returns null both at the end and on failure; errno tells them apart only if it
        // was cleared before.
        errno = 0;
        struct dirent *entry = readdir(dir);
        if (!entry) {
            if (errno)
                e = fail(errno, "readdir", path);
            break;
        }
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        if (length + 1 + strlen(entry->d_name) >= sizeof path)
            continue;  // no name of the engine's reaches it
        path[length] = '/';
        strcpy(path + length + 1, entry->d_name);
        ObjectInfo info;
        e = status_of(path, &info, true);
        path[length] = 0;
        // An entry that vanished between readdir and the status call reads as nothing and is
        // skipped. The first error, or a visitor setting stop, ends the walk.
        if (!e && info.type != OBJECT_NOTHING)
            e = visit(context, &info, &stop);
    }
    closedir(dir);
    return e;
}

[[nodiscard]] ErrorBlock *create_dir(const char *name, bool *created_out)
{
    if (created_out)
        *created_out = false;
    char path[FS_LONG_PATH_SIZE];
    ErrorBlock *e = native(name, path);
    if (e)
        return e;
    if (mkdir(path, 0777) == 0) {
        if (created_out)
            *created_out = true;
        return nullptr;
    }
    // Something already there by that name counts as success, with *created_out left false, so
    // create_path can run over levels that exist.
    if (errno == EEXIST)
        return nullptr;
    return fail(errno, "mkdir", name);
}

[[nodiscard]] ErrorBlock *create_path(const char *name, bool include_last, bool)
{
    char work[FS_PATH_SIZE];
    ErrorBlock *e = fs_name_fits(name);
    if (!e)
        e = strings_copy_checked(work, name, sizeof work);
    size_t length = e ? 0 : strlen(work);
    // Starts at 1 to pass over a leading separator. Each further "\" ends the text for a moment
    // while that level is made: "\tmp\a\b" makes "\tmp" and "\tmp\a", and "\tmp\a\b" only with
    // include_last.
    for (size_t i = 1; i < length && !e; i++) {
        if (work[i] != '\\')
            continue;
        work[i] = 0;
        e = create_dir(work, nullptr);
        work[i] = '\\';
    }
    // After a trailing "\" the loop has already made the last level.
    if (!e && include_last && length && work[length - 1] != '\\')
        e = create_dir(work, nullptr);
    return e;
}

[[nodiscard]] ErrorBlock *remove_object(const char *name)
{
    char path[FS_LONG_PATH_SIZE];
    ErrorBlock *e = native(name, path);
    if (e)
        return e;
    // lstat looks at a link itself, so a link is unlinked and its target left alone. POSIX asks
    // for write permission on the directory and not on the file, hence the explicit test of a
    // read-only file below.
    struct stat st;
    bool found = lstat(path, &st) == 0;
    bool directory = found && S_ISDIR(st.st_mode);
    // A read-only file is refused, as the system refuses it.
    if (found && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        return fail(EACCES, "unlink", name);
    if ((directory ? rmdir(path) : unlink(path)) != 0)
        return fail(errno, directory ? "rmdir" : "unlink", name);
    return nullptr;
}

// A rename never replaces what is at the new name, as the system's MoveFile does not.
[[nodiscard]] ErrorBlock *rename_object(const char *old_name, const char *new_name)
{
    char from[FS_LONG_PATH_SIZE];
    char to[FS_LONG_PATH_SIZE];
    ErrorBlock *e = native(old_name, from);
    if (!e)
        e = native(new_name, to);
    if (e)
        return e;
    struct stat source, there;
    if (lstat(from, &source) != 0)
        return fail2(errno, "rename", old_name, new_name);
    // rename would replace a file silently, so the new name is looked at first; lstat also finds a
    // link there that leads nowhere.
    if (lstat(to, &there) == 0)
        return fail2(EEXIST, "rename", old_name, new_name);
    if (rename(from, to) != 0)
        return fail2(errno, "rename", old_name, new_name);
    return nullptr;
}

[[nodiscard]] ErrorBlock *set_attributes(const char *name, uint32_t attributes)
{
    char path[FS_LONG_PATH_SIZE];
    ErrorBlock *e = native(name, path);
    struct stat st;
    if (e)
        return e;
    if (stat(path, &st) != 0)
        return fail(errno, "chmod", name);
    mode_t mode = st.st_mode & 07777;
    // Of the attributes, read-only is the one that is applied. Setting it removes write permission
    // for all, clearing it gives it back to the owner alone: 0666 becomes 0444 and then 0644.
    mode = (attributes & FS_ATTRIBUTE_READ_ONLY) ? mode & ~0222 : mode | S_IWUSR;
    if (chmod(path, mode) != 0)
        return fail(errno, "chmod", name);
    return nullptr;
}

[[nodiscard]] ErrorBlock *stream_write(FilingStream *stream, const void *data, int32_t length);

[[nodiscard]] ErrorBlock *log_ignored(FilingStream *log, const char *name)
{
    // Without a log the link is passed over in silence.
    if (!log)
        return nullptr;
    char line[FS_PATH_SIZE + 16];
    int length = snprintf(line, sizeof line, "ignore:%s\r\n", name);
    return stream_write(log, line, length);
}

// The state of one delete_tree. delete_object and delete_entry call each other through enumerate
// and share this one path, each level extending it and cutting it back.
struct DeleteWalk {
    char path[FS_LONG_PATH_SIZE];  // the engine's name of the object at hand
    FilingStream *log;
    bool read_only_too;
    FilingUnusable unusable;
    FilingDeleting deleting;
    void *context;
    // Something at or below the present level stays, so the directories around it must stay too.
    bool kept;
};

[[nodiscard]] ErrorBlock *delete_object(DeleteWalk *walk);

[[nodiscard]] ErrorBlock *delete_entry(void *context, const ObjectInfo *entry, bool *)
{
    auto *walk = static_cast<DeleteWalk *>(context);
    size_t length = strlen(walk->path);
    ErrorBlock *e = fs_strcat(walk->path, sizeof walk->path, entry->name);
    // The caller hears of each entry before it is touched, and an error from it ends the whole
    // deletion.
    if (!e && walk->deleting)
        e = walk->deleting(walk->context, walk->path);
    // Objects the engine cannot name or handle are reported and left, which also keeps their
    // directory.
    if (!e && (fs_name_forbidden(entry->name) || entry->special)) {
        walk->kept = true;
        if (walk->unusable)
            walk->unusable(walk->context, walk->path, entry);
    } else if (!e) {
        e = delete_object(walk);
    }
    // Cut back after an error too, so the levels above find their own path again.
    walk->path[length] = 0;
    return e;
}

[[nodiscard]] ErrorBlock *delete_object(DeleteWalk *walk)
{
    ObjectInfo info;
    ErrorBlock *e = read_info_raw(walk->path, &info);
    if (e || info.type == OBJECT_NOTHING)
        return e;
    // A link is neither followed nor deleted: it is logged and counts as kept.
    if (is_link(walk->path, info.attributes)) {
        walk->kept = true;
        return log_ignored(walk->log, walk->path);
    }
    bool read_only = (info.attributes & FS_ATTRIBUTE_READ_ONLY) != 0;
    // The entries of a directory cannot be removed while it is read-only, so its bit goes before
    // the walk.
    if (walk->read_only_too && info.type == OBJECT_DIRECTORY && read_only)
        e = set_attributes(walk->path, 0);
    // Cleared for the walk below, so that inner_kept speaks of this directory alone. An object
    // kept earlier in a sibling must not stop this directory from being deleted, yet has to be
    // remembered for the parent.
    bool kept_above = walk->kept;
    walk->kept = false;
    if (!e && info.type == OBJECT_DIRECTORY)
        e = enumerate(walk->path, delete_entry, walk);
    bool inner_kept = walk->kept;
    walk->kept = kept_above || inner_kept;
    // A directory that still holds something is left standing, and that by itself is no error.
    if (inner_kept)
        return e;
    // remove_object refuses read-only files, so the bit is cleared here when the caller allows it.
    if (!e && info.type == OBJECT_FILE && read_only && walk->read_only_too)
        e = set_attributes(walk->path, 0);
    if (!e)
        e = remove_object(walk->path);
    return e;
}

[[nodiscard]] ErrorBlock *delete_tree(const char *path, FilingStream *log, bool read_only_too,
                        FilingUnusable unusable, FilingDeleting deleting, void *context)
{
    DeleteWalk walk = {"", log, read_only_too, unusable, deleting, context, false};
    ErrorBlock *e = fs_name_fits(path);
    if (!e)
        e = strings_copy_checked(walk.path, path, sizeof walk.path);
    // The start may be a file or a directory, and a path with nothing there succeeds.
    if (!e)
        e = delete_object(&walk);
    return e;
}

// The record of partial copies: the open store's entries, path then final, in order.
struct PartialEntry {
    char path[FS_PATH_SIZE];
    char final[FS_PATH_SIZE];
};

struct PartialStore {
    char name[FS_PATH_SIZE];
    PartialEntry *entries;  // memory block
    int32_t count;
};

// Grows by one store at a time and is not emptied, so a store opened again finds the entries it
// had.
PartialStore *stores;  // memory block: every store opened in the process
int32_t store_count;
PartialStore *open_store;

[[nodiscard]] ErrorBlock *partials_open(const char *name)
{
    for (int32_t i = 0; i < store_count; i++) {
        if (strcmp(stores[i].name, name) == 0) {
            open_store = &stores[i];
            return nullptr;
        }
    }
    // Growing may move the block, so open_store is taken from it anew below.
    ErrorBlock *e = mem_block_fit(&stores, (store_count + 1) * static_cast<long>(sizeof *stores));
    if (e)
        return e;
    PartialStore *store = &stores[store_count++];
    // A new store begins with no entries and a null block, from which partials_add grows.
    memset(store, 0, sizeof *store);
    strings_copy(store->name, name, sizeof store->name);
    open_store = store;
    return nullptr;
}

[[nodiscard]] ErrorBlock *partials_close(ErrorBlock *earlier)
{
    // Only the choice of the open store is undone; its entries stay in memory for the next
    // partials_open.
    open_store = nullptr;
    return earlier;
}

int32_t partial_index(const char *path)
{
    // Paths are compared without regard to case. With no open store the answer is -1, which makes
    // partials_drop do nothing.
    for (int32_t i = 0; open_store && i < open_store->count; i++) {
        if (strings_compare_ci(open_store->entries[i].path, path) == 0)
            return i;
    }
    return -1;
}

[[nodiscard]] ErrorBlock *partials_add(const char *path, const char *final)
{
    // Without an open store nothing is recorded, and copying goes on as usual.
    if (!open_store)
        return nullptr;
    int32_t at = partial_index(path);
    // A path already recorded is overwritten in place, so a path has at most one entry. The count
    // rises after the block has grown, so a failure leaves the store as it was.
    if (at < 0) {
        long size = (open_store->count + 1) * static_cast<long>(sizeof(PartialEntry));
        if (ErrorBlock *e = mem_block_fit(&open_store->entries, size))
            return e;
        at = open_store->count++;
    }
    PartialEntry *entry = &open_store->entries[at];
    strings_copy(entry->path, path, sizeof entry->path);
    // A null final name is stored as an empty one.
    strings_copy(entry->final, final ? final : "", sizeof entry->final);
    return nullptr;
}

[[nodiscard]] ErrorBlock *partials_drop(const char *path)
{
    int32_t at = partial_index(path);
    if (at < 0)
        return nullptr;
    PartialEntry *entries = open_store->entries;
    // Closes the gap and keeps the order: dropping entry 1 of 4 moves 4 - 1 - 1 = 2 entries down.
    memmove(&entries[at], &entries[at + 1], (open_store->count - at - 1) * sizeof *entries);
    open_store->count--;
    return nullptr;
}

[[nodiscard]] ErrorBlock *partials_at(uint32_t index, char *path, int path_size, char *final, int final_size,
                        bool *finished_out)
{
    *finished_out = !open_store || index >= static_cast<uint32_t>(open_store->count);
    // An index past the end is no error but the end of the list, so a caller can count up from 0
    // until this is set.
    if (*finished_out)
        return nullptr;
    const PartialEntry *entry = &open_store->entries[index];
    ErrorBlock *e = strings_copy_checked(path, entry->path, path_size);
    if (!e)
        e = strings_copy_checked(final, entry->final, final_size);
    return e;
}

// The thread's own, as on Windows: a run's copiers copy side by side.
thread_local FsCopyHook copy_hook;
// Tells an error of the hook from one of the file system. copy_partial and copy_new pass the
// hook's own error on unchanged.
thread_local bool copy_stopped;

// Gives back the hook it replaces, so that the caller can restore it afterwards.
FsCopyHook set_copy_hook(FsCopyHook hook)
{
    FsCopyHook before = copy_hook;
    copy_hook = hook;
    return before;
}

// Writes all of count bytes; a short write is a full disk.
bool write_all(int fd, const char *data, size_t count)
{
    while (count > 0) {
        ssize_t done = write(fd, data, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            // A write of no bytes sets no errno, and the callers build their error from it.
            if (done == 0)
                errno = ENOSPC;
            return false;
        }
        data += done;
        count -= static_cast<size_t>(done);
    }
    return true;
}

// The data, times and read-only bit of source to destination, where nothing is. What was
// written stays on failure; *created_out tells whether the copy made the file.
[[nodiscard]] ErrorBlock *copy_raw(const char *source, const char *destination, bool *created_out)
{
    *created_out = false;
    copy_stopped = false;
    char from[FS_LONG_PATH_SIZE];
    char to[FS_LONG_PATH_SIZE];
    ErrorBlock *e = native(source, from);
    if (!e)
        e = native(destination, to);
    if (e)
        return e;
    int in = open(from, O_RDONLY);
    if (in < 0)
        return fail2(errno, "CopyFile", source, destination);
    struct stat st;
    fstat(in, &st);
    // O_EXCL refuses a name that is already taken. The copy then did not make the file, and
    // *created_out stays false so that nobody deletes it.
    int out = open(to, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (out < 0) {
        // Saved first, because close may change errno.
        int error = errno;
        close(in);
        return fail2(error, "CopyFile", source, destination);
    }
    *created_out = true;
    char *buffer = nullptr;
    e = mem_alloc(&buffer, COPY_BUFFER_SIZE);
    uint64_t length = static_cast<uint64_t>(st.st_size);
    uint64_t written = 0;
    while (!e) {
        ssize_t got = read(in, buffer, COPY_BUFFER_SIZE);
        if (got < 0) {
            e = fail2(errno, "CopyFile", source, destination);
        } else if (got == 0) {
            break;
        } else if (!write_all(out, buffer, static_cast<size_t>(got))) {
            e = fail2(errno, "CopyFile", source, destination);
        } else {
            written += static_cast<uint64_t>(got);
            // Progress is reported for files larger than one buffer, and not for the last piece.
            // With full reads, a 600 KiB file is reported at 256 and 512 KiB; the call after the
            // close covers the end.
            if (copy_hook && length > COPY_BUFFER_SIZE && written < length) {
                e = copy_hook(written, length, false);
                copy_stopped = e != nullptr;
            }
        }
    }
    mem_free(&buffer);
    if (!e) {
        // The times are set after the data, because writing changes the modification time.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
        if (!(st.st_mode & S_IWUSR))
            fchmod(out, st.st_mode & 07555);
    }
    // A delayed write error may show only when the file is closed, so it counts as a failure of
    // the copy.
    if (close(out) != 0 && !e)
        e = fail2(errno, "CopyFile", source, destination);
    close(in);
    if (!e && copy_hook)
        (void)copy_hook(written, written, true);  // an error of the completed copy is no error
    return e;
}

void reason(const ErrorBlock *error, char *buffer, size_t size);

// The error of a copy's call, naming the copy the user asked for instead.
[[nodiscard]] ErrorBlock *renamed(const ErrorBlock *e, const char *source, const char *destination)
{
    // The message is taken into a buffer of its own, because e may point to the very block that
    // fail_code fills.
    char message[sizeof e->text];
    reason(e, message, sizeof message);
    char names[2 * FS_PATH_SIZE + 1];
    snprintf(names, sizeof names, "%s %s", source, destination);
    return fail_code(e->number, message, "CopyFile", names);
}

// Takes away a copy that failed, read-only or not, keeping the copy's error e.
[[nodiscard]] ErrorBlock *copy_failed(ErrorBlock *e, const char *written)
{
    // The conversion below can fail and refill the block that e points to, so the content is kept
    // and put back.
    ErrorBlock failure = *e;
    char path[FS_LONG_PATH_SIZE];
    if (!native(written, path)) {
        chmod(path, 0666);
        unlink(path);
    }
    *e = failure;
    return e;
}

void drop_partial(const char *partial)
{
    char path[FS_LONG_PATH_SIZE];
    if (native(partial, path))
        return;
    chmod(path, 0666);
    // The entry leaves the record once the file is known to be gone. If it cannot be removed the
    // entry stays, and partials_at still lists it.
    if (unlink(path) == 0 || errno == ENOENT)
        (void)partials_drop(partial);  // an entry in memory cannot fail to go
}

[[nodiscard]] ErrorBlock *copy_partial(const char *source, const char *destination, char *partial)
{
    ErrorBlock *e = fs_name_fits(source);
    if (!e)
        e = fs_name_fits(destination);
    // Tries one partial name after another until a free one turns up; when fs_partial_name has no
    // more to offer, the copy fails as if the name existed.
    for (uint32_t attempt = 0; !e; attempt++) {
        if (!fs_partial_name(partial, FS_PATH_SIZE, destination, attempt))
            return fail2(EEXIST, "CopyFile", source, destination);
        ObjectInfo there;
        e = read_info_raw(partial, &there);
        // With an error, continue leads to the loop's test, which ends it and returns e; a name in
        // use leads to the next attempt.
        if (e || there.type != OBJECT_NOTHING)
            continue;
        // Recorded before the file is made, so there is no moment at which a partial copy exists
        // without an entry.
        e = partials_add(partial, nullptr);
        bool created = false;
        if (!e)
            e = copy_raw(source, partial, &created);
        if (!e || copy_stopped) {
            if (e)
                drop_partial(partial);
            return e;
        }
        ErrorBlock failure = *e;
        drop_partial(partial);
        return renamed(&failure, source, destination);
    }
    return e;
}

[[nodiscard]] ErrorBlock *place_partial(const char *partial, const char *source, const char *destination)
{
    char from[FS_LONG_PATH_SIZE];
    char to[FS_LONG_PATH_SIZE];
    ErrorBlock *e = native(partial, from);
    if (!e)
        e = native(destination, to);
    // Here replacing is wanted: POSIX rename puts the finished copy in the place of the old file
    // in one step. The two names have to be on the same file system, otherwise it fails with
    // EXDEV.
    if (!e && rename(from, to) != 0)
        e = fail2(errno, "CopyFile", source, destination);
    // The entry is dropped after the rename; until then the record still names the partial file.
    if (!e)
        return partials_drop(partial);
    // Removing the partial copy may refill the error block, so the rename's error is saved and put
    // back.
    ErrorBlock failure = *e;
    drop_partial(partial);
    *e = failure;
    return e;
}

[[nodiscard]] ErrorBlock *copy_over(const char *source, const char *destination, const ObjectInfo *old)
{
    // Tested before any copying, because rename would replace a read-only file without complaint.
    if (old->type == OBJECT_FILE && (old->attributes & FS_ATTRIBUTE_READ_ONLY))
        return fail2(EACCES, "CopyFile", source, destination);
    char partial[FS_PATH_SIZE];
    ErrorBlock *e = copy_partial(source, destination, partial);
    // The old file stays untouched until the new content is complete under its partial name.
    if (!e)
        e = place_partial(partial, source, destination);
    return e;
}

// Copies straight to destination, without a partial name. named is the destination that the error
// text shows, which may differ from the one written.
[[nodiscard]] ErrorBlock *copy_new(const char *source, const char *destination, const char *named)
{
    ErrorBlock *e = fs_name_fits(source);
    if (!e)
        e = fs_name_fits(destination);
    bool created = false;
    if (!e)
        e = copy_raw(source, destination, &created);
    // A stopped copy returns the hook's error as it is. The file is removed only if this copy made
    // it; one that was there before is left.
    if (!e || copy_stopped)
        return e && created ? copy_failed(e, destination) : e;
    if (created)
        e = copy_failed(e, destination);
    return renamed(e, source, named);
}

[[nodiscard]] ErrorBlock *open_file(const char *name, FilingFile **file_out)
{
    *file_out = nullptr;
    char path[FS_LONG_PATH_SIZE];
    ErrorBlock *e = native(name, path);
    if (e)
        return e;
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return fail(errno, "CreateFile", name);
    FilingFile *file = nullptr;
    e = mem_alloc(&file, sizeof *file);
    // No FilingFile holds the descriptor yet, so it has to be closed here.
    if (e) {
        close(fd);
        return e;
    }
    file->fd = fd;
    *file_out = file;
    return nullptr;
}

[[nodiscard]] ErrorBlock *read_some(FilingFile *file, void *buffer, uint32_t count, uint32_t *got_out)
{
    *got_out = 0;
    char *to = static_cast<char *>(buffer);
    // A read may return less than asked, so it is repeated until count bytes are in. Fewer in
    // *got_out without an error means the end of the file.
    while (*got_out < count) {
        ssize_t got = read(file->fd, to + *got_out, count - *got_out);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(errno, "ReadFile", "");
        if (got == 0)
            break;
        *got_out += static_cast<uint32_t>(got);
    }
    return nullptr;
}

// An earlier error may live in the block a failing call refills: its content is put back.
[[nodiscard]] ErrorBlock *keep_earlier(ErrorBlock *earlier, const ErrorBlock &saved, ErrorBlock *e)
{
    if (!earlier)
        return e;
    *earlier = saved;
    return earlier;
}

[[nodiscard]] ErrorBlock *close_file(FilingFile *file, ErrorBlock *earlier)
{
    // The content is copied before close can fail, because the earlier error may live in the block
    // that fail refills.
    ErrorBlock saved = earlier ? *earlier : ErrorBlock{};
    ErrorBlock *e = close(file->fd) != 0 ? fail(errno, "CloseHandle", "") : nullptr;
    // The record is freed even when close fails, so the caller must not use file again.
    mem_free(&file);
    return keep_earlier(earlier, saved, e);
}

[[nodiscard]] ErrorBlock *stream_flush(FilingStream *stream)
{
    // Once set, the failure stays: each later write and the close report it again.
    if (stream->failed)
        return fail(stream->failed, "WriteFile", stream->path);
    if (stream->used == 0)
        return nullptr;
    // The offset is set for each flush, because stream_seek merely notes the new place. When the
    // write fails, used and flushed stay, so the next flush tries the same bytes at the same
    // offset.
    if (lseek(stream->fd, stream->flushed, SEEK_SET) < 0
        || !write_all(stream->fd, stream->buffer, static_cast<size_t>(stream->used)))
        return fail(errno, "WriteFile", stream->path);
    stream->flushed += stream->used;
    stream->used = 0;
    return nullptr;
}

[[nodiscard]] ErrorBlock *stream_open(const char *name, char mode, FilingStream **stream_out)
{
    *stream_out = nullptr;
    FilingStream *stream = nullptr;
    ErrorBlock *e = mem_alloc(&stream, sizeof *stream);
    if (!e) {
        // Cleared so that the cleanup below sees a null buffer if its allocation fails.
        memset(stream, 0, sizeof *stream);
        e = mem_alloc(&stream->buffer, STREAM_BUFFER_SIZE);
    }
    if (!e)
        e = native(name, stream->path);
    if (!e) {
        // A mode other than 'w' keeps what the file holds. Writing still starts at offset 0 until
        // stream_seek moves it.
        int flags = O_WRONLY | O_CREAT | (mode == 'w' ? O_TRUNC : 0);
        stream->fd = open(stream->path, flags, 0666);
        if (stream->fd < 0)
            e = fail(errno, "CreateFile", name);
    }
    if (e) {
        if (stream)
            mem_free(&stream->buffer);
        mem_free(&stream);
        return e;
    }
    *stream_out = stream;
    return nullptr;
}

void stream_write_through(FilingStream *stream)
{
    // From now on each stream_write ends with a flush instead of waiting for a full buffer.
    stream->through = true;
}

void stream_seek(FilingStream *stream, int32_t offset)
{
    // What is buffered goes out first; a failure is kept for the next write or the close.
    if (stream_flush(stream) && !stream->failed)
        stream->failed = errno ? errno : EIO;
    // Bytes that could not be written are given up here; the kept errno tells of them.
    stream->used = 0;
    stream->position = stream->flushed = offset;
}

int32_t stream_position(const FilingStream *stream)
{
    return stream->position;
}

[[nodiscard]] ErrorBlock *stream_write(FilingStream *stream, const void *data, int32_t length)
{
    const char *from = static_cast<const char *>(data);
    // A failure kept by stream_seek is returned before any new byte is taken.
    ErrorBlock *e = stream->failed ? stream_flush(stream) : nullptr;
    while (!e && length > 0) {
        // Data larger than the room left goes in pieces. From an empty buffer, 40000 bytes fill
        // 32768, are flushed, and leave 7232 in the buffer.
        int32_t room = STREAM_BUFFER_SIZE - stream->used;
        int32_t part = length < room ? length : room;
        memcpy(stream->buffer + stream->used, from, static_cast<size_t>(part));
        stream->used += part;
        stream->position += part;
        from += part;
        length -= part;
        if (stream->used == STREAM_BUFFER_SIZE || stream->through)
            e = stream_flush(stream);
    }
    return e;
}

[[nodiscard]] ErrorBlock *stream_close(FilingStream *stream, ErrorBlock *pending)
{
    ErrorBlock saved = pending ? *pending : ErrorBlock{};
    // The stream ends here whatever happens: the descriptor is closed and the memory freed even if
    // the last flush fails. The pending error, if there is one, outranks those found here.
    ErrorBlock *e = stream_flush(stream);
    if (close(stream->fd) != 0 && !e)
        e = fail(errno, "CloseHandle", stream->path);
    mem_free(&stream->buffer);
    mem_free(&stream);
    return keep_earlier(pending, saved, e);
}

[[nodiscard]] ErrorBlock *report_path(int32_t *slot, char *path, int size)
{
    // The process id is stored in the slot, so later calls with it give the same path. A slot
    // already filled names that report: 4321 without TMPDIR gives "\tmp\tf-report-4321.txt".
    if (*slot == 0)
        *slot = static_cast<int32_t>(getpid());
    const char *directory = getenv("TMPDIR");
    // An empty TMPDIR counts as one that is not set.
    ErrorBlock *e = strings_format(size, nullptr, path, "%s/tf-report-%d.txt",
                              directory && directory[0] ? directory : "/tmp",
                              static_cast<int>(*slot));
    if (!e)
        engine_form(path);
    return e;
}

void reason(const ErrorBlock *error, char *buffer, size_t size)
{
    // For the system block of this thread the text ends before the call, code and names; any other
    // error gives its whole text. size must be at least 1, for the closing zero.
    size_t length = error == &system_error && message_length ? message_length : strlen(error->text);
    if (length >= size)
        length = size - 1;
    memcpy(buffer, error->text, length);
    buffer[length] = 0;
}

// The present in the stored formats, as the log's and report's heads show it.
void now(char *text)
{
    struct timespec clock;
    clock_gettime(CLOCK_REALTIME, &clock);
    char format[TIME_TEXT_SIZE];
    time_build_format(format, true, true);
    time_format(text, format, fs_time_from_file_time(file_time(clock)));
}

void now_sortable(char *text)
{
    struct timespec clock;
    clock_gettime(CLOCK_REALTIME, &clock);
    time_format(text, TIME_SORTABLE_FORMAT, fs_time_from_file_time(file_time(clock)));
}

// On this system the same as read_info_raw; the table below needs an entry for each.
[[nodiscard]] ErrorBlock *read_info(const char *name, ObjectInfo *info_out)
{
    return read_info_raw(name, info_out);
}

// Each character of a UTF-8 name upper-cased by the C library's Unicode locale, bytes that
// start no character kept as they are.
[[nodiscard]] ErrorBlock *name_key(const char *name, char *key, int size)
{
    // Made once, on the first call, and kept for the life of the process. If it cannot be had, the
    // letters a to z alone are changed.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    const auto *p = reinterpret_cast<const unsigned char *>(name);
    int out = 0;
    while (*p) {
        // The first byte tells the length. 0x80 to 0xC1 and 0xF5 upwards start no character and
        // give 0.
        int length = *p < 0x80 ? 1 : *p < 0xC2 ? 0 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : *p < 0xF5 ? 4 : 0;
        uint32_t value = length == 1 ? *p : length == 2 ? *p & 0x1Fu : length == 3 ? *p & 0x0Fu : *p & 0x07u;
        for (int i = 1; i < length; i++) {
            // A byte that does not continue the character ends the loop by setting length to 0.
            // The closing zero of the name fails this test too, so nothing after it is read.
            if ((p[i] & 0xC0) != 0x80)
                length = 0;
            else
                value = value << 6 | (p[i] & 0x3Fu);
        }
        // Stands as the result when length is 0: the one byte is copied unchanged and the scan
        // moves on by one.
        char bytes[4] = {static_cast<char>(*p)};
        int written = 1;
        if (length) {
            value = unicode ? static_cast<uint32_t>(towupper_l(static_cast<wint_t>(value), unicode))
                            : value >= 'a' && value <= 'z' ? value - 'a' + 'A' : value;
            // The length is worked out again, because the upper-case form may need another number
            // of bytes. For the bytes C3 A9 the value is 0xE9, upper-cased 0xC9, and it is written
            // as C3 89.
            written = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
            static const unsigned char leads[] = {0, 0, 0xC0, 0xE0, 0xF0};
            // Filled from the last byte back, six bits at a time; what remains of value goes into
            // the lead byte.
            for (int i = written - 1; i > 0; i--, value >>= 6)
                bytes[i] = static_cast<char>(0x80 | (value & 0x3F));
            bytes[0] = static_cast<char>(leads[written] | value);
        }
        // One byte is held back for the closing zero.
        if (out + written >= size)
            return error_from_number_args(ERR_MAXSTRING, "name_key");
        memcpy(key + out, bytes, static_cast<size_t>(written));
        out += written;
        p += length ? length : 1;
    }
    key[out] = 0;
    return nullptr;
}

int32_t threads_to_use(void)
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf may fail with -1; one thread is then assumed.
    return count > 0 ? static_cast<int32_t>(count) : 1;
}

void *serve(void *parameter)
{
    auto *pool = static_cast<FilingPool *>(parameter);
    pthread_mutex_lock(&pool->lock);
    for (;;) {
        // A loop and not a single test, because a wait may end without cause and another thread
        // may have taken the task first.
        while (pool->count == 0 && !pool->closing)
            pthread_cond_wait(&pool->queued, &pool->lock);
        // Reached with an empty queue only when the pool is closing, so tasks still queued at
        // pool_end are run before the threads leave.
        if (pool->count == 0)
            break;
        // Copied while the lock is held: once count drops, pool_give may fill the slot again.
        FilingTask task = pool->queue[pool->head].task;
        void *context = pool->queue[pool->head].context;
        pool->head = (pool->head + 1) % FILING_POOL_QUEUE;
        pool->count--;
        // Released while the task runs, so that other threads can take tasks and pool_give does
        // not have to wait.
        pthread_mutex_unlock(&pool->lock);
        task(context);
        pthread_mutex_lock(&pool->lock);
        pool->finished++;
        pthread_cond_broadcast(&pool->ended);
    }
    pthread_mutex_unlock(&pool->lock);
    return nullptr;
}

void pool_end(FilingPool *pool)
{
    pthread_mutex_lock(&pool->lock);
    // Set under the lock, so a thread between its test and its wait cannot miss the broadcast.
    pool->closing = true;
    pthread_cond_broadcast(&pool->queued);
    pthread_mutex_unlock(&pool->lock);
    // The joins return once the queue is empty and the running tasks have ended; the lock and
    // conditions may not be destroyed sooner. Counting up to thread_count also suits a pool whose
    // start failed halfway.
    for (int32_t i = 0; i < pool->thread_count; i++)
        pthread_join(pool->threads[i], nullptr);
    pthread_cond_destroy(&pool->ended);
    pthread_cond_destroy(&pool->queued);
    pthread_mutex_destroy(&pool->lock);
    mem_free(&pool);
}

[[nodiscard]] ErrorBlock *pool_start(int32_t threads, FilingPool **pool_out)
{
    *pool_out = nullptr;
    FilingPool *pool = nullptr;
    ErrorBlock *e = mem_alloc(&pool, sizeof *pool);
    if (e)
        return e;
    pthread_mutex_init(&pool->lock, nullptr);
    pthread_cond_init(&pool->queued, nullptr);
    pthread_cond_init(&pool->ended, nullptr);
    // Brought into the range 1 to FILING_POOL_THREADS, the size of the array of threads.
    threads = threads < 1 ? 1 : threads > FILING_POOL_THREADS ? FILING_POOL_THREADS : threads;
    for (int error = 0; !error && pool->thread_count < threads;) {
        // pthread_create returns its error instead of setting errno, hence the separate variable.
        error = pthread_create(&pool->threads[pool->thread_count], nullptr, serve, pool);
        if (!error)
            pool->thread_count++;
        else
            e = fail(error, "CreateThread", "pool");
    }
    // A pool is delivered with all its threads or not at all: those already started are ended and
    // joined.
    if (e) {
        ErrorBlock failure = *e;
        pool_end(pool);
        *e = failure;
        return e;
    }
    *pool_out = pool;
    return nullptr;
}

void pool_give(FilingPool *pool, FilingTask task, void *context)
{
    pthread_mutex_lock(&pool->lock);
    // The first slot after the queued tasks. Nothing here waits for room, so the caller must keep
    // fewer than FILING_POOL_QUEUE tasks queued when it gives one.
    int32_t at = (pool->head + pool->count) % FILING_POOL_QUEUE;
    pool->queue[at].task = task;
    pool->queue[at].context = context;
    pool->count++;
    pthread_cond_signal(&pool->queued);
    pthread_mutex_unlock(&pool->lock);
}

void pool_wait(FilingPool *pool, uint32_t milliseconds)
{
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    // The wait takes a point in time, not a duration. 1500 ms from .7 s past a second add 1 s and
    // 500000000 ns; the 1200000000 ns are then carried over as one more second and 200000000 ns.
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
    if (until.tv_nsec >= 1000000000) {
        until.tv_sec++;
        until.tv_nsec -= 1000000000;
    }
    pthread_mutex_lock(&pool->lock);
    // A task that ended since the last wait makes this return at once, so an end between two waits
    // is not missed. A return may also come from the time limit, so it does not prove that a task
    // has ended.
    if (pool->finished == pool->waited)
        (void)pthread_cond_timedwait(&pool->ended, &pool->lock, &until);
    pool->waited = pool->finished;
    pthread_mutex_unlock(&pool->lock);
}

// Filled by position, so the order must follow the members of Filing. Functions of the same type,
// such as now and now_sortable, could change places without the compiler noticing.
const Filing posix_filing = {
    canonicalise,  full_path,      final_path,   name_key,       read_info,      read_info_raw,
    object_type,   is_link,        enumerate,    create_dir,     create_path,
    remove_object, rename_object,  set_attributes, delete_tree,  copy_over,
    copy_new,      copy_partial,   place_partial, drop_partial,  set_copy_hook,
    open_file,     read_some,      close_file,   stream_open,    stream_write_through,
    stream_seek,   stream_position, stream_write, stream_close,  partials_open,
    partials_close, partials_add,  partials_drop, partials_at,   report_path,
    reason,        now,            now_sortable,   threads_to_use, pool_start,
    pool_give,     pool_wait,      pool_end,
};

}  // namespace

const Filing *filing_system(void)
{
    // One constant table for the whole process; the caller does not free it.
    return &posix_filing;
}
