// Buffered output streams: the buffer holds the bytes of one window of the file, from the
// window start for valid bytes; the file is reached only through the filing layer.
#include "toolkit/services/stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "toolkit/base/memory.h"
#include "toolkit/base/strings.h"
#include "toolkit/services/fs.h"

namespace {

const int32_t SMALLEST_HALVED_SIZE = 128;  // halving stops once the size is no more than this

// Copies what fits of the data into the established window and returns the count copied.
int32_t buffer_copy(Stream *stream, const char *data, int32_t length)
{
    int32_t room = stream->capacity + stream->window_start - stream->position;
    if (room <= 0 || length <= 0)
        return 0;
    int32_t count = length < room ? length : room;
    memcpy(stream->buffer + (stream->position - stream->window_start), data, count);
    stream->flags |= STREAM_DIRTY;
    stream->position += count;
    if (stream->position == stream->window_start + stream->capacity)
        stream->flags |= STREAM_REWINDOW;
    if (stream->position - stream->window_start > stream->valid)
        stream->valid = stream->position - stream->window_start;
    return count;
}

// An empty window at the position.
void window_reset(Stream *stream)
{
    stream->valid = 0;
    stream->window_start = stream->position;
    stream->flags &= ~STREAM_REWINDOW;
}

// A failed call on the stream's file names the file after the call, as the errors of the
// calls that take a name do: "(WriteFile) (112) (C:\Logs\run.txt)". The handle calls
// cannot: they never see the name.
ErrorBlock *file_error(const Stream *stream, ErrorBlock *e)
{
    if (e && stream->path[0]) {
        size_t used = strlen(e->text);
        snprintf(e->text + used, sizeof e->text - used, " (%s)", stream->path);
    }
    return e;
}

}  // namespace

ErrorBlock *stream_open(const char *path, char mode, int32_t size, Stream *stream)
{
    memset(stream, 0, sizeof *stream);
    // A buffer of at least one byte keeps the whole-buffer arithmetic of writes defined.
    if (size < 1)
        size = 1;
    ErrorBlock *e;
    while ((e = mem_block_alloc(&stream->buffer, size)) != nullptr) {
        size /= 2;
        if (size <= SMALLEST_HALVED_SIZE)
            return e;
    }
    stream->capacity = size;
    // A name the filing layer can open fits; a longer one is refused by the open.
    snprintf(stream->path, sizeof stream->path, "%s", path);
    stream->flags = STREAM_REWINDOW | uint32_t(static_cast<unsigned char>(mode)) << STREAM_MODE_SHIFT;
    e = fs_open(path, mode, &stream->file);
    if (e)
        mem_block_free(&stream->buffer);
    return e;
}

void stream_write_through(Stream *stream)
{
    stream->flags |= STREAM_THROUGH;
}

void stream_seek(Stream *stream, int32_t offset)
{
    stream->position = offset;
    if (offset < stream->window_start || offset > stream->window_start + stream->valid)
        stream->flags |= STREAM_REWINDOW;
}

ErrorBlock *stream_write_some(Stream *stream, const void *data, int32_t length, int32_t *written_out)
{
    const char *at = static_cast<const char *>(data);
    int32_t left = length > 0 ? length : 0;
    ErrorBlock *e = nullptr;
    if (!(stream->flags & STREAM_REWINDOW)) {
        int32_t copied = buffer_copy(stream, at, left);
        at += copied;
        left -= copied;
    }
    if (stream->flags & STREAM_REWINDOW) {
        e = stream_flush(stream);
        window_reset(stream);
    }
    if (!e && left > stream->capacity) {
        // Whole buffers go straight to the file; only the rest is collected.
        uint32_t direct = uint32_t(left - left % stream->capacity);
        uint32_t written = 0;
        e = fs_seek(stream->file, uint32_t(stream->position));
        if (!e)
            e = fs_write_some(stream->file, at, direct, &written);
        e = file_error(stream, e);
        stream->position += int32_t(written);
        at += written;
        left -= int32_t(written);
        window_reset(stream);
    }
    if (!e)
        left -= buffer_copy(stream, at, left);
    // One write call for what was collected: SetFilePointer and WriteFile, but no
    // FlushFileBuffers, which would wait for the disk at every line. Handed to the system,
    // the bytes outlive the process; only a crash of the system itself can lose them.
    if (!e && (stream->flags & STREAM_THROUGH)) {
        e = stream_flush(stream);
        window_reset(stream);
    }
    *written_out = (length > 0 ? length : 0) - left;
    return e;
}

ErrorBlock *stream_write(Stream *stream, const void *data, int32_t length)
{
    int32_t written;
    ErrorBlock *e = stream_write_some(stream, data, length, &written);
    if (!e && written < length)
        e = file_error(stream, error_from_number(ERR_WRITE));
    return e;
}

ErrorBlock *stream_printf(Stream *stream, const char *format, ...)
{
    char text[STREAM_PRINTF_MAX + 1];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Too long a line is dropped without an error, as is an empty one.
    if (length <= 0 || length > STREAM_PRINTF_MAX)
        return nullptr;
    return stream_write(stream, text, length);
}

ErrorBlock *stream_line(Stream *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ErrorBlock *e = strings_write_line(
        [](void *sink, const char *line, int length) {
            return stream_write(static_cast<Stream *>(sink), line, length);
        },
        stream, format, args);
    va_end(args);
    return e;
}

ErrorBlock *stream_flush(Stream *stream)
{
    ErrorBlock *e = nullptr;
    if ((stream->flags & STREAM_DIRTY) && stream->valid != 0) {
        e = fs_seek(stream->file, uint32_t(stream->window_start));
        if (!e)
            e = fs_write(stream->file, stream->buffer, uint32_t(stream->valid));
    }
    stream->flags &= ~STREAM_DIRTY;
    return file_error(stream, e);
}

ErrorBlock *stream_close(Stream *stream, ErrorBlock *pending, const char *name)
{
    // Error blocks are shared: a failing flush or close may refill the very block the
    // pending error lives in, so it is held here meanwhile.
    static ErrorBlock held;
    pending = error_hold(&held, pending);
    ErrorBlock *e = stream_flush(stream);
    // The flush's error, the result when there is one, names the file already.
    e = e ? fs_close(stream->file, e) : file_error(stream, fs_close(stream->file, nullptr));
    stream->file = nullptr;
    mem_block_free(&stream->buffer);
    return pending ? pending : e;
}
