// The prefetching filing. Each worker is a process of the program in its listing mode, fed
// requests and answering through a block of memory it shares with this process; its answers
// are taken whenever the walk asks for a directory, and waited for when the walk needs one.
// The walk asks for a pair's directories in pre-order of their paths relative to the roots (a
// secondary directory, then its primary counterpart); each listing that comes in names the
// subdirectories the walk will ask for later, which are kept in that order and sent to the
// least busy worker, a bounded number ahead. Only the names still to come are held, and the
// listings of the look-ahead.
#include "toolkit/services/prefetch.h"

#include <windows.h>

#include <cstring>

#include "toolkit/base/memory.h"
#include "toolkit/base/strings.h"
#include "toolkit/services/lister.h"
#include "toolkit/services/syserr.h"

namespace {

enum {
    AHEAD_PER_WORKER = 16,     // listings asked of one worker, and fetched, not yet taken
    ANSWER_BUFFER = 65536,     // the most read from a worker at once
    ROOTS_MOST = 64,
    STREAMS_MOST = 8,
    // The directories a run lists by itself before it starts its workers: a small tree is
    // walked before they would have started (each start of a process costs some 20 ms here).
    LISTED_BEFORE_WORKERS = 250,
};

enum ItemState { ITEM_QUEUED, ITEM_SENT, ITEM_DONE };

// A directory the walk will ask for: its path, which of the roots it lies under and where its
// path relative to that root starts, and the records of its listing as they came.
struct Item {
    ItemState state;
    bool orphan;   // no longer wanted; freed when its answer is complete
    bool ended;    // its end record is in
    bool failed;   // and it carries the enumeration's error
    int root;
    int relative;
    char *records;  // memory block
    long size;
    char path[1];
};

struct Worker {
    HANDLE process;
    HANDLE mapping;
    ListerShared *shared;
    bool dead;
    char buffer[ANSWER_BUFFER];
    long used;
    Item *asked[AHEAD_PER_WORKER];  // in the order asked
    int first;
    int count;
};

struct State {
    const Filing *base;
    Filing table;
    HANDLE job;
    Worker workers[PREFETCH_WORKERS_MOST];
    int worker_count;     // the workers the walk uses, those started so far
    int workers_wanted;
    int listed;           // directories the run has listed
    HANDLE starter;       // the thread that starts the workers, one after the other
    volatile int started;  // the workers it has started
    Item **items;  // memory block, in the walk's order
    int item_count;
    char *roots[ROOTS_MOST];
    int root_count;
    const FilingStream *streams[STREAMS_MOST];  // open streams and their paths
    char *stream_paths[STREAMS_MOST];
    ErrorBlock held;  // a worker's error, held while the walk returns it
    char program[FS_PATH_SIZE];
};

State s;

// Paths compare ignoring case, as the file system names them.
bool same_path(const char *a, const char *b, int length)
{
    return strings_compare_ci_n(a, b, length) == 0;
}

// Whether path is directory or lies inside it.
bool path_within(const char *path, const char *directory)
{
    int length = static_cast<int>(strlen(directory));
    if (length == 0 || !same_path(path, directory, length))
        return false;
    return path[length] == 0 || path[length] == '\\' || directory[length - 1] == '\\';
}

// The order of the walk: relative paths compared name by name, ignoring case and then by
// case, a directory before what lies in it; then the root the path lies under. Only how far
// ahead the listings are fetched depends on it, never what is served.
int compare_relative(const char *a, const char *b)
{
    for (;;) {
        const char *a_end = strchr(a, '\\');
        const char *b_end = strchr(b, '\\');
        int a_length = a_end ? static_cast<int>(a_end - a) : static_cast<int>(strlen(a));
        int b_length = b_end ? static_cast<int>(b_end - b) : static_cast<int>(strlen(b));
        int shorter = a_length < b_length ? a_length : b_length;
        int order = strings_compare_ci_n(a, b, shorter);
        if (order == 0)
            order = a_length - b_length;
        if (order == 0)
            order = strncmp(a, b, static_cast<size_t>(shorter));
        if (order != 0 || !a_end || !b_end)
            return order != 0 ? order : (a_end ? 1 : 0) - (b_end ? 1 : 0);
        a = a_end + 1;
        b = b_end + 1;
    }
}

void item_free(Item *item)
{
    mem_block_free(&item->records);
    mem_free(&item);
}

// Takes item out of the walk's list; one a worker still answers goes when its answer is in.
void item_drop(int index)
{
    Item *item = s.items[index];
    memmove(s.items + index, s.items + index + 1,
            static_cast<size_t>(s.item_count - index - 1) * sizeof *s.items);
    s.item_count--;
    if (item->state == ITEM_SENT)
        item->orphan = true;
    else
        item_free(item);
}

// The index of the first directory to come not before root and relative; *found tells
// whether it is that one.
int item_search(int root, const char *relative, bool *found)
{
    int low = 0;
    int high = s.item_count;
    while (low < high) {
        int middle = (low + high) / 2;
        const Item *item = s.items[middle];
        int order = compare_relative(item->path + item->relative, relative);
        if (order == 0)
            order = item->root - root;
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    *found = low < s.item_count && s.items[low]->root == root &&
             strcmp(s.items[low]->path + s.items[low]->relative, relative) == 0;
    return low;
}

// Where the path relative to the root starts in path, which lies under it.
int relative_start(int root, const char *path)
{
    int length = static_cast<int>(strlen(s.roots[root]));
    return length + (path[length] == '\\' ? 1 : 0);
}

// The root path lies under, made one when it lies under none: a new pair begins, and what
// was still to come of the last one is dropped.
int root_of(const char *path, int *relative_out)
{
    int best = -1;
    int best_length = -1;
    for (int i = 0; i < s.root_count; i++) {
        int length = static_cast<int>(strlen(s.roots[i]));
        if (path_within(path, s.roots[i]) && length > best_length) {
            best = i;
            best_length = length;
        }
    }
    if (best < 0) {
        while (s.item_count > 0)
            item_drop(s.item_count - 1);
        if (s.root_count == ROOTS_MOST)
            return -1;
        if (mem_alloc(&s.roots[s.root_count], static_cast<long>(strlen(path)) + 1))
            return -1;
        strcpy(s.roots[s.root_count], path);
        best = s.root_count++;
        best_length = static_cast<int>(strlen(path));
    }
    *relative_out = relative_start(best, path);
    return best;
}

int item_find(const char *path)
{
    for (int root = 0; root < s.root_count; root++) {
        if (path_within(path, s.roots[root])) {
            bool found;
            int at = item_search(root, path + relative_start(root, path), &found);
            if (found)
                return at;
        }
    }
    return -1;
}

// Adds a directory to come, in the walk's order, unless it is there already.
void item_add(const char *path, int root)
{
    bool found;
    int at = item_search(root, path + relative_start(root, path), &found);
    if (found)
        return;
    Item *item = nullptr;
    if (mem_alloc(&item, static_cast<long>(sizeof(Item) + strlen(path))))
        return;
    *item = {ITEM_QUEUED, false, false, false, root, relative_start(root, path), nullptr, 0, {0}};
    strcpy(item->path, path);
    if (mem_block_grow(&s.items, (s.item_count + 1) * static_cast<long>(sizeof *s.items))) {
        item_free(item);
        return;
    }
    memmove(s.items + at + 1, s.items + at, static_cast<size_t>(s.item_count - at) * sizeof *s.items);
    s.items[at] = item;
    s.item_count++;
}

// The subdirectories of a listing the walk will enter (links it passes over).
bool walked(const ObjectInfo *info)
{
    return info->type == OBJECT_DIRECTORY && !fs_link_attribute(info->attributes) &&
           !info->name_lossy && !info->special;
}

void add_child(const char *directory, int root, const char *name)
{
    char path[FS_PATH_SIZE];
    if (!fs_join(path, sizeof path, directory, name))
        item_add(path, root);
}

// The directories that were fetched and might have changed: path itself, what lies inside it
// and the directories above it, whose listings hold its times.
void invalidate(const char *path)
{
    if (!path || !path[0])
        return;
    // A change outside every tree (the log beside them, say) changes no listing to come.
    bool inside = false;
    for (int root = 0; root < s.root_count && !inside; root++)
        inside = path_within(path, s.roots[root]) || path_within(s.roots[root], path);
    for (int i = s.item_count - 1; inside && i >= 0; i--) {
        if (path_within(s.items[i]->path, path) || path_within(path, s.items[i]->path))
            item_drop(i);
    }
}

// --- The workers ---

void worker_close(Worker *w)
{
    if (w->shared)
        UnmapViewOfFile(w->shared);
    if (w->mapping)
        CloseHandle(w->mapping);
    if (w->process)
        CloseHandle(w->process);
    w->shared = nullptr;
    w->mapping = nullptr;
    w->process = nullptr;
    w->dead = false;
    w->used = 0;
    w->first = 0;
    w->count = 0;
}

// Starts worker index, suspended until it is in the job; it inherits nothing. Called by the
// starter thread, so it touches nothing but the worker and what stays fixed during a run.
bool worker_start(Worker *w, int index)
{
    char name[64];
    char command[FS_PATH_SIZE + 64];
    DWORD self = GetCurrentProcessId();
    lister_name(name, sizeof name, self, index);
    bool ok = !strings_format(sizeof command, nullptr, command, "\"%s\" %s %lu %d", s.program,
                              lister_switch, static_cast<unsigned long>(self), index);
    if (ok)
        w->mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(ListerShared), name);
    ok = ok && w->mapping;
    if (ok)
        w->shared = static_cast<ListerShared *>(MapViewOfFile(w->mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ok = ok && w->shared;
    PROCESS_INFORMATION process = {};
    if (ok) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        ok = CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                            nullptr, nullptr, &startup, &process);
    }
    if (ok) {
        w->process = process.hProcess;
        // In the job before it runs at all: it never outlives this process.
        ok = AssignProcessToJobObject(s.job, process.hProcess);
        if (ok)
            ResumeThread(process.hThread);
        else
            TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
    }
    if (!ok)
        worker_close(w);
    return ok;
}

void add_children_of(const Item *item);

void worker_dies(Worker *w)
{
    w->dead = true;
    for (int i = 0; i < w->count; i++) {
        Item *item = w->asked[(w->first + i) % AHEAD_PER_WORKER];
        if (item->orphan) {
            item_free(item);
        } else {
            item->state = ITEM_DONE;  // incomplete: the walk finds no end record
        }
    }
    w->count = 0;
}

// Moves the complete records at the start of the worker's buffer to the directories asked,
// oldest first.
void worker_sort_out(Worker *w)
{
    long at = 0;
    while (w->count > 0 && w->used - at >= LISTER_HEAD) {
        uint16_t word = lister_word(w->buffer + at);
        long size = lister_record_size(word);
        if (w->used - at < size)
            break;
        Item *item = w->asked[w->first];
        if (!item->orphan) {
            if (mem_block_grow(&item->records, item->size + size)) {
                worker_dies(w);  // no memory: the walk lists by itself
                return;
            }
            memcpy(item->records + item->size, w->buffer + at, static_cast<size_t>(size));
            item->size += size;
        }
        at += size;
        if (word == LISTER_END || word == LISTER_FAILED) {
            item->state = ITEM_DONE;
            item->ended = true;
            item->failed = word == LISTER_FAILED;
            // What it holds is known now, well before the walk comes to it: the look-ahead
            // runs ahead of the walk, not just ahead of what it has taken.
            if (item->orphan)
                item_free(item);
            else if (!item->failed)
                add_children_of(item);
            w->first = (w->first + 1) % AHEAD_PER_WORKER;
            w->count--;
        }
    }
    memmove(w->buffer, w->buffer + at, static_cast<size_t>(w->used - at));
    w->used -= at;
}

// Takes what the worker has answered so far.
void worker_take(Worker *w)
{
    if (w->dead)
        return;
    uint32_t held = lister_ring_held(&w->shared->answers);
    uint32_t room = static_cast<uint32_t>(ANSWER_BUFFER - w->used);
    uint32_t count = held < room ? held : room;
    if (count == 0)
        return;
    lister_ring_take(&w->shared->answers, w->shared->answer_bytes, LISTER_ANSWERS_SIZE,
                     w->buffer + w->used, count);
    w->used += static_cast<long>(count);
    worker_sort_out(w);
}

// Waits for more of the worker's answers; a worker that has ended answers no more. The walk
// yields for longer than a worker before it sleeps: the answer it waits for is most often a
// moment away, and a sleep is a millisecond.
void worker_read(Worker *w)
{
    ListerRing *ring = &w->shared->answers;
    for (int tries = 0; !w->dead && lister_ring_held(ring) == 0; tries++) {
        if (tries % 4096 == 4095 && WaitForSingleObject(w->process, 0) != WAIT_TIMEOUT)
            worker_dies(w);
        lister_pause(tries / 64);
    }
    worker_take(w);
}

Worker *worker_of(const Item *item)
{
    for (int i = 0; i < s.worker_count; i++) {
        Worker *w = &s.workers[i];
        for (int k = 0; k < w->count; k++) {
            if (w->asked[(w->first + k) % AHEAD_PER_WORKER] == item)
                return w;
        }
    }
    return nullptr;
}

// Asks the workers for the next directories to come, up to the look-ahead, each of the
// least busy worker. A worker's ring has room for every request it can have.
void dispatch(void)
{
    int ahead = 0;
    for (int i = 0; i < s.item_count; i++)
        ahead += s.items[i]->state != ITEM_QUEUED;
    for (int i = 0; i < s.item_count && ahead < AHEAD_PER_WORKER * s.worker_count; i++) {
        Item *item = s.items[i];
        if (item->state != ITEM_QUEUED)
            continue;
        Worker *best = nullptr;
        for (int k = 0; k < s.worker_count; k++) {
            Worker *w = &s.workers[k];
            if (!w->dead && w->count < AHEAD_PER_WORKER && (!best || w->count < best->count))
                best = w;
        }
        if (!best)
            break;
        uint32_t length = static_cast<uint32_t>(strlen(item->path));
        ListerRing *ring = &best->shared->requests;
        lister_ring_put(ring, best->shared->request_bytes, LISTER_REQUESTS_SIZE, &length, sizeof length);
        lister_ring_put(ring, best->shared->request_bytes, LISTER_REQUESTS_SIZE, item->path, length);
        best->asked[(best->first + best->count) % AHEAD_PER_WORKER] = item;
        best->count++;
        item->state = ITEM_SENT;
        ahead++;
    }
}

// --- The listing served ---

// The walk's visit, and the subdirectories a listing by the system names.
struct Listed {
    FsVisit visit;
    void *context;
    char *names;  // memory block: the names, each ended by a zero
    long used;
    bool stopped;
};

ErrorBlock *note_visit(void *context, const ObjectInfo *info, bool *stop)
{
    auto *listed = static_cast<Listed *>(context);
    if (walked(info)) {
        long size = static_cast<long>(strlen(info->name)) + 1;
        if (!mem_block_grow(&listed->names, listed->used + size)) {
            memcpy(listed->names + listed->used, info->name, static_cast<size_t>(size));
            listed->used += size;
        }
    }
    ErrorBlock *e = listed->visit(listed->context, info, stop);
    listed->stopped = *stop;
    return e;
}

ErrorBlock *list_by_system(const char *directory, FsVisit visit, void *context, int root)
{
    Listed listed = {visit, context, nullptr, 0, false};
    ErrorBlock *e = s.base->enumerate(directory, note_visit, &listed);
    if (!e && !listed.stopped && root >= 0) {
        for (long at = 0; at < listed.used; at += static_cast<long>(strlen(listed.names + at)) + 1)
            add_child(directory, root, listed.names + at);
    }
    mem_block_free(&listed.names);
    return e;
}

// Serves the listing of item as it was fetched, waiting for the rest of it when its worker
// has not answered whole yet. *by_system_out is set when nothing was fetched that can be
// served: the walk then lists the directory by itself.
ErrorBlock *serve(Item *item, FsVisit visit, void *context, bool *by_system_out)
{
    Worker *w = item->state == ITEM_SENT ? worker_of(item) : nullptr;
    long at = 0;
    bool stop = false;
    int visited = 0;
    // A worker that ended part-way answered nothing that can be used.
    *by_system_out = item->state == ITEM_DONE && !item->ended;
    while (!*by_system_out) {
        while (at + LISTER_HEAD > item->size || at + lister_record_size(lister_word(item->records + at)) > item->size) {
            if (item->state == ITEM_DONE || !w) {
                // The worker ended part-way.
                if (visited == 0) {
                    *by_system_out = true;
                    return nullptr;
                }
                return syserr_from_code(ERROR_BROKEN_PIPE, "MapViewOfFile", "%s", item->path);
            }
            worker_read(w);
        }
        uint16_t word = lister_word(item->records + at);
        if (word == LISTER_END)
            return nullptr;
        if (word == LISTER_FAILED) {
            if (visited == 0) {
                *by_system_out = true;
                return nullptr;
            }
            memcpy(&s.held, item->records + at + LISTER_HEAD, sizeof s.held);
            return &s.held;
        }
        ObjectInfo info;
        lister_decode(item->records + at, &info);
        at += lister_record_size(word);
        visited++;
        if (ErrorBlock *e = visit(context, &info, &stop))
            return e;
        if (stop)
            return nullptr;
    }
    return nullptr;
}

// The subdirectories of a complete listing, as directories to come.
void add_children_of(const Item *item)
{
    for (long at = 0; at + LISTER_HEAD <= item->size;) {
        uint16_t word = lister_word(item->records + at);
        if (word == LISTER_END || word == LISTER_FAILED)
            return;
        ObjectInfo info;
        lister_decode(item->records + at, &info);
        if (walked(&info))
            add_child(item->path, item->root, info.name);
        at += lister_record_size(word);
    }
}

bool complete(const Item *item)
{
    return item->ended && !item->failed;
}

// Starts the workers while the walk goes on, each available to it once it runs.
DWORD WINAPI start_workers(void *)
{
    for (int i = 0; i < s.workers_wanted && worker_start(&s.workers[i], i); i++)
        __atomic_store_n(&s.started, i + 1, __ATOMIC_RELEASE);
    return 0;
}

ErrorBlock *enumerate(const char *directory, FsVisit visit, void *context)
{
    if (++s.listed == LISTED_BEFORE_WORKERS)
        s.starter = CreateThread(nullptr, 0, start_workers, nullptr, 0, nullptr);
    s.worker_count = __atomic_load_n(&s.started, __ATOMIC_ACQUIRE);
    int relative = 0;
    int root = root_of(directory, &relative);
    int index = item_find(directory);
    ErrorBlock *e = nullptr;
    bool by_system = true;
    if (index >= 0) {
        Item *item = s.items[index];
        memmove(s.items + index, s.items + index + 1,
                static_cast<size_t>(s.item_count - index - 1) * sizeof *s.items);
        s.item_count--;
        if (item->state != ITEM_QUEUED)
            e = serve(item, visit, context, &by_system);
        if (item->state == ITEM_SENT)
            item->orphan = true;
        else
            item_free(item);
    }

    if (by_system)
        e = list_by_system(directory, visit, context, root);
    for (int i = 0; i < s.worker_count; i++)
        worker_take(&s.workers[i]);
    // What comes before this directory in the walk's order will not be asked for.
    if (root >= 0) {
        while (s.item_count > 0 && compare_relative(s.items[0]->path + s.items[0]->relative,
                                                    directory + relative) < 0)
            item_drop(0);
    }
    dispatch();
    return e;
}

// --- The changes, each followed by the drop of what it may have changed ---

ErrorBlock *create_dir(const char *name, bool *created_out)
{
    ErrorBlock *e = s.base->create_dir(name, created_out);
    invalidate(name);
    return e;
}

ErrorBlock *create_path(const char *path, bool include_last, bool literal)
{
    ErrorBlock *e = s.base->create_path(path, include_last, literal);
    invalidate(path);
    return e;
}

ErrorBlock *remove_object(const char *name)
{
    ErrorBlock *e = s.base->remove(name);
    invalidate(name);
    return e;
}

ErrorBlock *rename_object(const char *old_name, const char *new_name)
{
    ErrorBlock *e = s.base->rename(old_name, new_name);
    invalidate(old_name);
    invalidate(new_name);
    return e;
}

ErrorBlock *set_attributes(const char *name, uint32_t attributes)
{
    ErrorBlock *e = s.base->set_attributes(name, attributes);
    invalidate(name);
    return e;
}

const char *stream_path(const FilingStream *stream)
{
    for (int i = 0; i < STREAMS_MOST; i++) {
        if (stream && s.streams[i] == stream)
            return s.stream_paths[i];
    }
    return nullptr;
}

ErrorBlock *delete_tree(const char *path, FilingStream *log, bool read_only_too,
                        FilingUnusable unusable, FilingDeleting deleting, void *context)
{
    ErrorBlock *e = s.base->delete_tree(path, log, read_only_too, unusable, deleting, context);
    invalidate(path);
    invalidate(stream_path(log));
    return e;
}

ErrorBlock *copy_over(const char *source, const char *destination, const ObjectInfo *old)
{
    ErrorBlock *e = s.base->copy_over(source, destination, old);
    invalidate(destination);
    return e;
}

ErrorBlock *copy_new(const char *source, const char *destination, const char *named)
{
    ErrorBlock *e = s.base->copy_new(source, destination, named);
    invalidate(destination);
    return e;
}

ErrorBlock *copy_partial(const char *source, const char *destination, char *partial)
{
    // The partial copy lies beside destination: its directory's listing goes with it.
    ErrorBlock *e = s.base->copy_partial(source, destination, partial);
    invalidate(destination);
    return e;
}

ErrorBlock *place_partial(const char *partial, const char *source, const char *destination)
{
    ErrorBlock *e = s.base->place_partial(partial, source, destination);
    invalidate(partial);
    invalidate(destination);
    return e;
}

void drop_partial(const char *partial)
{
    s.base->drop_partial(partial);
    invalidate(partial);
}

// A log or report inside a tree changes its directory's listing with every line.
ErrorBlock *stream_open(const char *path, char mode, FilingStream **stream_out)
{
    ErrorBlock *e = s.base->stream_open(path, mode, stream_out);
    invalidate(path);
    for (int i = 0; !e && i < STREAMS_MOST; i++) {
        if (!s.streams[i] && !mem_alloc(&s.stream_paths[i], static_cast<long>(strlen(path)) + 1)) {
            strcpy(s.stream_paths[i], path);
            s.streams[i] = *stream_out;
            break;
        }
    }
    return e;
}

ErrorBlock *stream_write(FilingStream *stream, const void *data, int32_t length)
{
    ErrorBlock *e = s.base->stream_write(stream, data, length);
    invalidate(stream_path(stream));
    return e;
}

ErrorBlock *stream_close(FilingStream *stream, ErrorBlock *pending)
{
    for (int i = 0; i < STREAMS_MOST; i++) {
        if (stream && s.streams[i] == stream) {
            s.streams[i] = nullptr;
            invalidate(s.stream_paths[i]);
            mem_free(&s.stream_paths[i]);
        }
    }
    ErrorBlock *e = s.base->stream_close(stream, pending);
    return e;
}

// Ends every worker: its quit ends it, and so does the close of the job, at once.
void end_workers(void)
{
    if (s.starter) {
        WaitForSingleObject(s.starter, INFINITE);
        CloseHandle(s.starter);
        s.starter = nullptr;
    }
    for (int i = 0; i < s.started; i++)
        __atomic_store_n(&s.workers[i].shared->quit, 1u, __ATOMIC_RELEASE);
    if (s.job)
        CloseHandle(s.job);
    s.job = nullptr;
    for (int i = 0; i < s.started; i++)
        worker_close(&s.workers[i]);
    s.started = 0;
    s.worker_count = 0;
    s.listed = 0;
}

}  // namespace

int prefetch_workers_default(void)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    int processors = static_cast<int>(info.dwNumberOfProcessors);
    return processors < 1 ? 1 : processors > 8 ? 8 : processors;
}

void prefetch_set_program(const char *program)
{
    strings_copy(s.program, program, sizeof s.program);
}

const Filing *prefetch_begin(const Filing *base, int workers)
{
    prefetch_end();
    s.base = base;
    if (workers < 2 || !s.program[0])
        return base;
    if (workers > PREFETCH_WORKERS_MOST)
        workers = PREFETCH_WORKERS_MOST;
    s.job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!s.job || !SetInformationJobObject(s.job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        end_workers();
        return base;
    }
    s.workers_wanted = workers;
    s.table = *base;
    s.table.enumerate = enumerate;
    s.table.create_dir = create_dir;
    s.table.create_path = create_path;
    s.table.remove = remove_object;
    s.table.rename = rename_object;
    s.table.set_attributes = set_attributes;
    s.table.delete_tree = delete_tree;
    s.table.copy_over = copy_over;
    s.table.copy_new = copy_new;
    s.table.copy_partial = copy_partial;
    s.table.place_partial = place_partial;
    s.table.drop_partial = drop_partial;
    s.table.stream_open = stream_open;
    s.table.stream_write = stream_write;
    s.table.stream_close = stream_close;
    return &s.table;
}

void prefetch_end(void)
{
    while (s.item_count > 0)
        item_drop(s.item_count - 1);
    mem_block_free(&s.items);
    // The workers' answers still to come go with them.
    for (int i = 0; i < s.worker_count; i++) {
        Worker *w = &s.workers[i];
        for (int k = 0; k < w->count; k++)
            item_free(w->asked[(w->first + k) % AHEAD_PER_WORKER]);
        w->count = 0;
    }
    end_workers();
    for (int i = 0; i < s.root_count; i++)
        mem_free(&s.roots[i]);
    s.root_count = 0;
    for (int i = 0; i < STREAMS_MOST; i++) {
        mem_free(&s.stream_paths[i]);
        s.streams[i] = nullptr;
    }
}
