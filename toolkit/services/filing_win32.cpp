// The engine's filing over the system: each entry of the table is one of the filing layer's
// calls (fs.h, filetree.h, stream.h, partials.h, scrap.h, pool.h), taken as it is, or a thin wrapper
// that adapts its arguments.
#include "toolkit/base/filing.h"

#include "toolkit/base/memory.h"
#include "toolkit/base/strings.h"
#include "toolkit/services/clock.h"
#include "toolkit/services/filetree.h"
#include "toolkit/services/fs.h"
#include "toolkit/services/partials.h"
#include "toolkit/services/pool.h"
#include "toolkit/services/scrap.h"
#include "toolkit/services/stream.h"
#include "toolkit/services/syserr.h"

// A stream of the filing is one of the toolkit's, in a memory block of its own.
struct FilingStream {
    // Held by value, so the stream and its block have one lifetime: close_stream closes the one
    // before it frees the other.
    Stream stream;
};

namespace {

const int32_t STREAM_BUFFER_SIZE = 32768;

// A directory that is already there is no error: created_out then comes back false, which lets a
// caller tell the directories it made from those it found.
ErrorBlock *create_dir(const char *name, bool *created_out)
{
    return fs_create_dir_raw(name, created_out);
}

// With include_last false and only "C:\a" present, "C:\a\b\f.txt" makes "C:\a\b" and leaves
// "f.txt" to the caller.
ErrorBlock *create_path(const char *path, bool include_last, bool literal)
{
    return literal ? filetree_create_path_raw(path, include_last) : filetree_create_path(path, include_last);
}

// The shared search handle is saved and restored around the call, so visit may itself enumerate
// another directory.
ErrorBlock *enumerate(const char *directory, FsVisit visit, void *context)
{
    return fs_enum_each_raw(directory, "*.*", visit, context);
}

// The tree deletion's handlers take no context: the call's own are kept here while it runs
// (a deletion does not start another).
FilingUnusable unusable_handler;
FilingDeleting deleting_handler;
void *handler_context;

// Calls the handler without a null test: delete_tree passes this function on only when the caller
// gave a handler.
void unusable_seen(const char *path, const ObjectInfo *info)
{
    unusable_handler(handler_context, path, info);
}

ErrorBlock *deleting_seen(const char *path)
{
    return deleting_handler(handler_context, path);
}

// The handlers and context must be in place before the walk starts, and are cleared on success and
// failure alike. Being shared by the whole program, they allow one deletion at a time, on one
// thread.
ErrorBlock *delete_tree(const char *path, FilingStream *log, bool read_only_too,
                        FilingUnusable unusable, FilingDeleting deleting, void *context)
{
    unusable_handler = unusable;
    deleting_handler = deleting;
    handler_context = context;
    ErrorBlock *e = filetree_delete(path, log ? &log->stream : nullptr, read_only_too,
                                     unusable ? unusable_seen : nullptr,
                                     deleting ? deleting_seen : nullptr);
    unusable_handler = nullptr;
    deleting_handler = nullptr;
    handler_context = nullptr;
    return e;
}

// A FilingFile is the system handle itself under another type, with no block behind it. A failed
// open gives null.
ErrorBlock *open_file(const char *name, FilingFile **file_out)
{
    FsHandle handle = nullptr;
    ErrorBlock *e = fs_open_raw(name, 'r', &handle);
    *file_out = static_cast<FilingFile *>(handle);
    return e;
}

// One read, which may give fewer bytes than count; zero bytes without an error is the end of the
// file.
ErrorBlock *read_some(FilingFile *file, void *buffer, uint32_t count, uint32_t *got_out)
{
    return fs_read_some(file, buffer, count, got_out);
}

// Closes the file even when earlier holds an error, and returns that one in preference to the
// close's own.
ErrorBlock *close_file(FilingFile *file, ErrorBlock *earlier)
{
    return fs_close(file, earlier);
}

ErrorBlock *open_stream(const char *path, char mode, FilingStream **stream_out)
{
    *stream_out = nullptr;
    FilingStream *stream = nullptr;
    ErrorBlock *e = mem_alloc(&stream, sizeof *stream);
    if (!e)
        e = stream_open(path, mode, STREAM_BUFFER_SIZE, &stream->stream);
    // A failed open gives the block back here, so a caller that gets an error has nothing to
    // close.
    if (e)
        mem_free(&stream);
    *stream_out = stream;
    return e;
}

void write_through(FilingStream *stream)
{
    stream_write_through(&stream->stream);
}

void seek(FilingStream *stream, int32_t offset)
{
    stream_seek(&stream->stream, offset);
}

int32_t position(const FilingStream *stream)
{
    return stream->stream.position;
}

ErrorBlock *write(FilingStream *stream, const void *data, int32_t length)
{
    return stream_write(&stream->stream, data, length);
}

// The block goes even when the close fails, so the caller's pointer is dead after any call. The
// path passed on lies inside the block, which is why the free comes last.
ErrorBlock *close_stream(FilingStream *stream, ErrorBlock *pending)
{
    ErrorBlock *e = stream_close(&stream->stream, pending, stream->stream.path);
    mem_free(&stream);
    return e;
}

// A slot of 0 means none is allocated yet; the first call fills it and later calls with the same
// slot give the same name. If the allocation fails, path is not written.
ErrorBlock *report_path(int32_t *slot, char *path, int size)
{
    ErrorBlock *e = *slot == 0 ? scrap_slot_allocate(slot) : nullptr;
    if (!e)
        e = strings_format(size, nullptr, path, "%s.txt", scrap_path(*slot));
    return e;
}

void reason(const ErrorBlock *error, char *buffer, size_t size)
{
    syserr_reason(error, buffer, size);
}

// Filled by position, so the order must be that of Filing's members. Swapping two entries of one
// signature, such as fs_read_info and fs_read_info_raw, would still compile.
const Filing system_filing = {
    fs_canonicalise,
    fs_full_path,
    fs_final_path,
    fs_name_key,
    fs_read_info,
    fs_read_info_raw,
    fs_object_type_raw,
    fs_is_link,
    enumerate,
    create_dir,
    create_path,
    fs_delete_raw,
    fs_rename_raw,
    fs_set_attributes_raw,
    delete_tree,
    filetree_copy_over,
    filetree_copy_new,
    filetree_copy_partial,
    filetree_place_partial,
    filetree_drop_partial,
    fs_copy_set_hook,
    open_file,
    read_some,
    close_file,
    open_stream,
    write_through,
    seek,
    position,
    write,
    close_stream,
    partials_open,
    partials_close,
    partials_add,
    partials_drop,
    partials_at,
    report_path,
    reason,
    time_now_string,
    time_now_sortable,
    pool_threads_to_use,
    pool_start,
    pool_give,
    pool_wait,
    pool_end,
};

}  // namespace

const Filing *filing_system(void)
{
    return &system_filing;
}
