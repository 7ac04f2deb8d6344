// Fills the system error block: the system's message for a code (looked up with
// FormatMessageA), then the call name part. A failed call that leaves the last-error code at 0
// still reports a failure, with ERROR_GEN_FAILURE and a text of its own: toolkit error numbers
// overlap system codes (2 is also ERROR_FILE_NOT_FOUND), so the number stays a system code, and
// the system's text for that code blames a device. Every text is cut to the 252-byte field and
// always terminated; the formatters never fail.
#include "toolkit/services/syserr.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

// One a thread, as the toolkit's shared block is.
static thread_local ErrorBlock syserr_block;

static const char silent_failure_text[] = "The system call failed without saying why. ";

// The lead is the text before the call name part; null takes the system's text for the number.
static ErrorBlock *fill(int32_t number, const char *lead, const char *call, const char *format,
                        va_list args)
{
    char *text = syserr_block.text;
    const DWORD size = sizeof syserr_block.text;
    syserr_block.number = number;
    // Without a lead, a code without system text, or with one too long for the field, leaves
    // it empty.
    if (lead)
        snprintf(text, size, "%s", lead);
    else if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(number), 0, text, size, nullptr))
        text[0] = 0;
    size_t used = strlen(text);
    if (format) {
        char details[512];
        vsnprintf(details, sizeof details, format, args);
        snprintf(text + used, size - used, "(%s) (%d) (%s)", call, number, details);
    } else {
        snprintf(text + used, size - used, "(%s) (%d)", call, number);
    }
    return &syserr_block;
}

static ErrorBlock *from_last(const char *call, const char *format, va_list args)
{
    DWORD code = GetLastError();
    if (!code)
        return fill(ERROR_GEN_FAILURE, silent_failure_text, call, format, args);
    return fill(static_cast<int32_t>(code), nullptr, call, format, args);
}

ErrorBlock *syserr_from_last(const char *call, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ErrorBlock *e = from_last(call, format, args);
    va_end(args);
    return e;
}

ErrorBlock *syserr_from_last_set(const char *call, const char *format, ...)
{
    // For calls whose failure value is also a valid answer, told apart only by the code.
    if (!GetLastError())
        return nullptr;
    va_list args;
    va_start(args, format);
    ErrorBlock *e = from_last(call, format, args);
    va_end(args);
    return e;
}

ErrorBlock *syserr_from_code(uint32_t code, const char *call, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ErrorBlock *e = fill(static_cast<int32_t>(code), nullptr, call, format, args);
    va_end(args);
    return e;
}

ErrorBlock *syserr_plain(int32_t number, const char *call, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ErrorBlock *e = fill(number, "", call, format, args);
    va_end(args);
    return e;
}

// How much of the text is the system's message for the error's number, which a system error
// starts with: found again from the number, so that it is known in whatever block the error is
// held. 0 for a text that does not start with it.
static size_t system_part(const ErrorBlock *error)
{
    const char *text = error->text;
    if (error->number == ERROR_GEN_FAILURE
        && strncmp(text, silent_failure_text, sizeof silent_failure_text - 1) == 0)
        return sizeof silent_failure_text - 1;
    char message[sizeof syserr_block.text];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(error->number), 0, message,
                                  sizeof message, nullptr);
    return length && strncmp(text, message, length) == 0 ? length : 0;
}

const char *syserr_reason(const ErrorBlock *error, char *buffer, size_t size)
{
    const char *text = error->text;
    size_t length = system_part(error);
    if (length == 0)
        length = strlen(text);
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
