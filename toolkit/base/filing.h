// The filing table: every operation by which a run reaches files, directories, its log and
// report, the record of partial copies and the clock, as one table of functions. The engine
// includes no system header and calls nothing else that touches the system; the Windows
// programs give it the system's filing (filing_system), the native build one over POSIX calls,
// and a test may give it a table that wraps another and fails where it is told to.
//
// Names are taken literally unless an entry says otherwise: inside the synchronised trees a
// name ending in ".lnk" is the shortcut file itself. Every fallible entry returns null or the
// error, which names the object; a name that does not fit a working copy (fs_path_fits: 260
// characters or more) is fs_too_long before any call. Error blocks are shared: the next
// failing entry may refill the block an earlier error lives in, so a caller that keeps an
// error across another call holds it (error_hold).
#ifndef TF_TOOLKIT_BASE_FILING_H
#define TF_TOOLKIT_BASE_FILING_H

#include <cstddef>
#include <cstdint>

#include "toolkit/base/error.h"
#include "toolkit/base/fs_paths.h"

struct FilingFile;    // a file open for reading
struct FilingStream;  // a log or report open for writing, buffered
struct FilingPool;    // threads that run tasks side by side

// A task a thread of a pool runs. Only error blocks are the thread's own (error.h): whatever
// else it touches, its giver keeps apart.
typedef void (*FilingTask)(void *context);

// The most threads of a pool, and the most tasks given and not yet started.
enum {
    FILING_POOL_THREADS = 32,
    FILING_POOL_QUEUE = 256,
};

// An object a tree deletion leaves where it is (its name cannot be used exactly, or it is
// neither a file nor a directory), with its path and what was read of it.
typedef void (*FilingUnusable)(void *context, const char *path, const ObjectInfo *info);
// Told of each object inside a tree being deleted, with its path, before the deletion deals
// with it: an error stops the deletion there and is its result; what is not deleted yet
// stays, with the directories above it.
typedef ErrorBlock *(*FilingDeleting)(void *context, const char *path);

struct Filing {
    // Names. canonicalise resolves path variables and a shortcut; full_path makes a name full
    // (EMAXSTRING and the empty text when it does not fit); final_path gives the directory a
    // full path names as the system resolves it through links, mapped drives and short names,
    // so that two names of one directory give one text (for a name not there yet, that of its
    // nearest ancestor with the rest after it).
    ErrorBlock *(*canonicalise)(const char *name, char *buffer, int size);
    ErrorBlock *(*full_path)(const char *name, char *buffer, int size);
    ErrorBlock *(*final_path)(const char *name, char *buffer, int size);
    // The key a name or path is compared by: two names are the same ignoring case exactly
    // when the system says so and then only when their keys are equal, and the keys' byte
    // order (strcmp) is the order names sort in. A key takes at most half as many bytes again
    // as the name; one that does not fit size is EMAXSTRING.
    ErrorBlock *(*name_key)(const char *name, char *key, int size);

    // Objects. Nothing of the name is OBJECT_NOTHING and no error. read_info canonicalises
    // the name first. is_link is the full test for a link (the object is about to be
    // replaced, moved or deleted); an object that cannot be examined is not a link.
    ErrorBlock *(*read_info)(const char *name, ObjectInfo *info_out);
    ErrorBlock *(*read_info_raw)(const char *name, ObjectInfo *info_out);
    ErrorBlock *(*object_type)(const char *name, int *type_out);
    bool (*is_link)(const char *name, uint32_t attributes);
    // Calls visit for each object of directory ("." and ".." left out) in a fresh
    // enumeration, so that visit may enumerate too; stops at the first error or when visit
    // sets *stop, and the enumeration's error is the result when nothing failed before.
    // Names the code page cannot give exactly (fs_leaf_from_wide) come with name_lossy set.
    ErrorBlock *(*enumerate)(const char *directory, FsVisit visit, void *context);

    // Changes. create_dir makes one directory, *created_out (when given) telling whether
    // this call made it (an existing directory is no error); create_path makes every missing
    // directory of path, the last one too when include_last, canonicalising the path unless
    // literal. remove deletes a file or an empty directory, set_attributes sets a file's or
    // directory's bits (0 counts as normal). rename fails when anything is at new_name.
    ErrorBlock *(*create_dir)(const char *name, bool *created_out);
    ErrorBlock *(*create_path)(const char *path, bool include_last, bool literal);
    ErrorBlock *(*remove)(const char *name);
    ErrorBlock *(*rename)(const char *old_name, const char *new_name);
    ErrorBlock *(*set_attributes)(const char *name, uint32_t attributes);
    // Deletes a file, or a directory with everything in it; a missing object is no error.
    // Links are never entered nor deleted, and a directory that still holds one stays: each
    // is written to log (when given) as an "ignore:" line. With read_only_too read-only
    // objects go as well. What cannot be used under its name is given to unusable (when set)
    // and stays, with the directories above it. deleting (when set) is told of each object
    // inside the tree; both handlers get context.
    ErrorBlock *(*delete_tree)(const char *path, FilingStream *log, bool read_only_too,
                               FilingUnusable unusable, FilingDeleting deleting, void *context);

    // Copies, keeping the source's times and attributes. copy_over replaces what is at
    // destination (old: what the caller last read there) through a partial copy renamed over
    // it once complete; on failure the destination is as it was. copy_new copies to where
    // nothing is in one call and takes away what it wrote on failure; its error names named,
    // and one that found something there already (fs_error_exists) leaves that alone.
    // copy_partial copies source whole to an unused partial name beside destination
    // (fs_partial_name, into partial, a FS_PATH_SIZE buffer), recorded before it is made;
    // place_partial renames it onto destination and drops its record, taking it away on
    // failure; drop_partial takes it away and drops its record. A copy the hook stopped
    // returns the hook's error unchanged. A full disk is error 112, a file held by another
    // program 32.
    ErrorBlock *(*copy_over)(const char *source, const char *destination, const ObjectInfo *old);
    ErrorBlock *(*copy_new)(const char *source, const char *destination, const char *named);
    ErrorBlock *(*copy_partial)(const char *source, const char *destination, char *partial);
    ErrorBlock *(*place_partial)(const char *partial, const char *source, const char *destination);
    void (*drop_partial)(const char *partial);
    // The copies' hook (FsCopyHook), called between buffers; returns the previous one. Each
    // thread has its own, unset in a thread of a pool until its task sets it.
    FsCopyHook (*set_copy_hook)(FsCopyHook hook);

    // Reading a file: read_some gives fewer than count bytes only at the end of the file.
    // close_file returns earlier when set, else the close's error.
    ErrorBlock *(*open_file)(const char *name, FilingFile **file_out);
    ErrorBlock *(*read_some)(FilingFile *file, void *buffer, uint32_t count, uint32_t *got_out);
    ErrorBlock *(*close_file)(FilingFile *file, ErrorBlock *earlier);

    // Logs and reports. Mode 'w' creates or truncates, 'u' opens for update or creates; both
    // start at 0, and a stream that failed to open is not closed. With write_through every
    // write is handed to the file before it returns. position is the offset of the next
    // write. close returns pending when set (its content kept), else the first error of the
    // close; every error of a stream names its file.
    ErrorBlock *(*stream_open)(const char *path, char mode, FilingStream **stream_out);
    void (*stream_write_through)(FilingStream *stream);
    void (*stream_seek)(FilingStream *stream, int32_t offset);
    int32_t (*stream_position)(const FilingStream *stream);
    ErrorBlock *(*stream_write)(FilingStream *stream, const void *data, int32_t length);
    ErrorBlock *(*stream_close)(FilingStream *stream, ErrorBlock *pending);

    // The record of partial copies that outlives a run killed part-way: opened by the name
    // of its store, closed returning earlier when set; add records path (final, when given,
    // the place a complete copy waits to be renamed to), drop forgets it (one not recorded is
    // no error), at reads entry index from 0 (final empty while incomplete; *finished_out
    // after the last; dropping entry index moves the next to it). Without an open record
    // add, drop and at keep nothing and find nothing.
    ErrorBlock *(*partials_open)(const char *store);
    ErrorBlock *(*partials_close)(ErrorBlock *earlier);
    ErrorBlock *(*partials_add)(const char *path, const char *final);
    ErrorBlock *(*partials_drop)(const char *path);
    ErrorBlock *(*partials_at)(uint32_t index, char *path, int path_size, char *final,
                               int final_size, bool *finished_out);

    // The path of the compare report's file: a slot of the program's scrap area, taken once
    // when *slot is 0 and kept by the caller for the next run.
    ErrorBlock *(*report_path)(int32_t *slot, char *path, int size);
    // The reason an error gives, for a text that names the object first: the system's
    // message for a system error, else the error's text.
    void (*reason)(const ErrorBlock *error, char *buffer, size_t size);
    // The date and time now, as the log's and report's heads show it (TIME_TEXT_SIZE).
    void (*now)(char *text);
    // The date and time now in TIME_SORTABLE_FORMAT, for names that sort by time.
    void (*now_sortable)(char *text);

    // Work side by side. threads_to_use is how many threads of one process do file work side
    // by side to advantage: the processors, or 1 where the system serves one process's file
    // calls one after another. pool_start makes a
    // pool of threads (1 to FILING_POOL_THREADS); pool_give queues a task (at most
    // FILING_POOL_QUEUE waiting), which the next free thread starts, in the order given;
    // pool_wait returns once a task has ended since the last wait, or after milliseconds;
    // pool_end runs what is queued, waits for every thread to end and frees the pool.
    int32_t (*threads_to_use)(void);
    ErrorBlock *(*pool_start)(int32_t threads, FilingPool **pool_out);
    void (*pool_give)(FilingPool *pool, FilingTask task, void *context);
    void (*pool_wait)(FilingPool *pool, uint32_t milliseconds);
    void (*pool_end)(FilingPool *pool);
};

// The filing of the system the program runs on.
const Filing *filing_system(void);

// One line of a log or report, formatted with the printf rules and written whole however
// long, then CR LF: the rule of every line the engine writes.
[[nodiscard]] ErrorBlock *filing_line(const Filing *filing, FilingStream *stream, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

#endif
