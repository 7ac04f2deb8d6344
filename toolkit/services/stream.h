// Buffered output streams for logs and reports: writes collect in a buffer that holds one
// window of the file and go to the file when the buffer is full, when the position leaves
// the window, and at close. Large writes go straight to the file in whole buffers. A stream
// that writes through hands every write to the file before it returns. Every error of the
// stream's file calls names the file.
#ifndef TF_TOOLKIT_SERVICES_STREAM_H
#define TF_TOOLKIT_SERVICES_STREAM_H

#include <cstdint>

#include "toolkit/base/error.h"
#include "toolkit/services/fs.h"

enum {
    STREAM_DIRTY = 0x2,     // the buffer holds bytes not yet written
    STREAM_REWINDOW = 0x4,  // the window must be re-established before the next write
    STREAM_THROUGH = 0x8,   // every write goes to the file before it returns
    STREAM_MODE_SHIFT = 8,  // bits 8 to 15: the open mode letter
    STREAM_PRINTF_MAX = 1024,
};

// Owned by the caller, usually on its stack.
struct Stream {
    char *buffer;          // anchor of the buffer memory block
    int32_t capacity;
    int32_t valid;         // bytes of the window that hold data, from the window start
    int32_t position;      // file offset of the next write
    int32_t window_start;  // file offset of the buffer's first byte
    uint32_t flags;
    void *file;            // the open file's handle
    char path[FS_PATH_SIZE];  // the file's name, for its errors
};

// Mode 'w' creates or truncates, 'u' opens for update or creates; both start at 0. A stream
// that failed to open holds nothing and is not closed. The stream keeps the path for the
// errors of its file calls: "(WriteFile) (112) (path)".
[[nodiscard]] ErrorBlock *stream_open(const char *path, char mode, int32_t size, Stream *stream);
// From now on each write is handed to the file (written, not forced to the disk) before it
// returns: a process killed later leaves the file holding it.
void stream_write_through(Stream *stream);
void stream_seek(Stream *stream, int32_t offset);
[[nodiscard]] ErrorBlock *stream_write_some(Stream *stream, const void *data, int32_t length,
                                            int32_t *written_out);
[[nodiscard]] ErrorBlock *stream_write(Stream *stream, const void *data, int32_t length);
// A result of more than STREAM_PRINTF_MAX characters writes nothing and is no error.
[[nodiscard]] ErrorBlock *stream_printf(Stream *stream, const char *format, ...)
    __attribute__((format(gnu_printf, 2, 3)));
// One line of a log or report: formatted with the printf rules and written whole, however long,
// then CR LF. The rule of every line the program writes to a text file.
[[nodiscard]] ErrorBlock *stream_line(Stream *stream, const char *format, ...)
    __attribute__((format(gnu_printf, 2, 3)));
[[nodiscard]] ErrorBlock *stream_flush(Stream *stream);
// Returns the pending error when there is one, else the first error of the close.
[[nodiscard]] ErrorBlock *stream_close(Stream *stream, ErrorBlock *pending, const char *name);

#endif
