// The line writer every log and report line goes through, on the filing's streams.
#include "toolkit/base/filing.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "toolkit/base/memory.h"

ErrorBlock *filing_line(const Filing *filing, FilingStream *stream, const char *format, ...)
{
    char text[1024 + 2];  // most lines fit, with their CR LF
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(text, sizeof text - 2, format, args);
    va_end(args);
    char *line = text;
    char *long_line = nullptr;
    ErrorBlock *e = nullptr;
    // A line longer than the buffer is formatted again into memory of its size.
    if (length >= 0 && length + 3 > static_cast<int>(sizeof text)) {
        e = mem_alloc(&long_line, length + 3);
        if (!e) {
            vsnprintf(long_line, static_cast<size_t>(length) + 1, format, again);
            line = long_line;
        }
    }
    va_end(again);
    if (!e && length >= 0) {
        memcpy(line + length, "\r\n", 2);
        e = filing->stream_write(stream, line, length + 2);
    }
    mem_free(&long_line);
    return e;
}
