// Fills the system error block: the system's message for a code (looked up with
// FormatMessageA), then the call name part. Every text is cut to the 252-byte field and
// always terminated; the formatters never fail.
#include "toolkit/system/syserr.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

static ErrorBlock syserr_block;
// How much of the block's text is the system's message, before the call name part.
static size_t system_length;

static ErrorBlock *fill(int32_t number, bool system_text, const char *call, const char *format,
                        va_list args)
{
    char *text = syserr_block.text;
    const DWORD size = sizeof syserr_block.text;
    syserr_block.number = number;
    // A code without system text, or with one too long for the field, leaves it empty.
    if (!system_text
        || !FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(number), 0, text, size, nullptr))
        text[0] = 0;
    size_t used = strlen(text);
    system_length = used;
    if (format) {
        char details[512];
        vsnprintf(details, sizeof details, format, args);
        snprintf(text + used, size - used, "(%s) (%d) (%s)", call, number, details);
    } else {
        snprintf(text + used, size - used, "(%s) (%d)", call, number);
    }
    return &syserr_block;
}

ErrorBlock *syserr_from_last(const char *call, const char *format, ...)
{
    DWORD code = GetLastError();
    // A call that failed without setting a code counts as a success.
    if (!code)
        return nullptr;
    va_list args;
    va_start(args, format);
    ErrorBlock *e = fill(static_cast<int32_t>(code), true, call, format, args);
    va_end(args);
    return e;
}

ErrorBlock *syserr_from_code(uint32_t code, const char *call, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ErrorBlock *e = fill(static_cast<int32_t>(code), true, call, format, args);
    va_end(args);
    return e;
}

ErrorBlock *syserr_from_last_always(const char *call, const char *format, ...)
{
    DWORD code = GetLastError();
    va_list args;
    va_start(args, format);
    ErrorBlock *e = fill(static_cast<int32_t>(code), true, call, format, args);
    va_end(args);
    return e;
}

ErrorBlock *syserr_plain(int32_t number, const char *call, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ErrorBlock *e = fill(number, false, call, format, args);
    va_end(args);
    return e;
}

const char *syserr_reason(const ErrorBlock *error, char *buffer, size_t size)
{
    const char *text = error->text;
    size_t length = strlen(text);
    if (error == &syserr_block && system_length > 0)
        length = system_length;
    if (length >= size)
        length = size - 1;
    // The system's message ends its sentence with a line end, and may break a line within.
    size_t n = 0;
    for (size_t i = 0; i < length; i++)
        buffer[n++] = text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
    while (n > 0 && buffer[n - 1] == ' ')
        n--;
    buffer[n] = 0;
    return buffer;
}
