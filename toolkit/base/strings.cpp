// Bounded text operations, case-insensitive comparison, bounded formatting, "|" escapes and
// the number readers. Every copy terminates its destination; overflow is reported as
// EMAXSTRING with the name of the operation (or the format) as argument.
#include "toolkit/base/strings.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "toolkit/base/memory.h"

// Returns where a further string can be written so that the strings follow one another, each with
// its own zero. "abc" with size 8 stops at i = 3, gets zeros at 3 and 4, and the result points to
// 4; with size 4 there is no room for the second zero, so the result points to the terminator at
// 3. A size of 0 or less writes nothing.
char *strings_copy(char *destination, const char *source, int size)
{
    if (size <= 0)
        return destination;
    int i = 0;
    while (i < size - 1 && source[i]) {
        destination[i] = source[i];
        i++;
    }
    destination[i] = 0;
    // The terminator itself was copied: a second zero follows when there is room.
    if (!source[i] && i + 1 < size) {
        destination[i + 1] = 0;
        return destination + i + 1;
    }
    return destination + i;
}

// The cut text stays in destination even when the error is returned. A size of 0 or less is an
// error too, with destination untouched.
static ErrorBlock *bounded_copy(char *destination, const char *source, int size, const char *name)
{
    strings_copy(destination, source, size);
    // Strictly less, as the terminator needs a byte: 7 characters fit in size 8, 8 do not.
    if (size > 0 && static_cast<int>(strlen(source)) < size)
        return nullptr;
    return error_from_number_args(ERR_MAXSTRING, name);
}

ErrorBlock *strings_copy_checked(char *destination, const char *source, int size)
{
    return bounded_copy(destination, source, size, "xzstrncpy");
}

ErrorBlock *strings_copy_path(char *destination, const char *source, int size)
{
    return bounded_copy(destination, source, size, "xzstrncpyu");
}

// Like strings_copy, but any byte below 32 ends the source, so a line ended by CR, LF or zero can
// be copied from the middle of a longer text.
char *strings_copy_line(char *destination, const char *source, int size)
{
    if (size <= 0)
        return destination;
    int i = 0;
    // Without the cast, bytes from 128 up would be negative where char is signed and would end the
    // copy.
    while (i < size - 1 && static_cast<unsigned char>(source[i]) >= 32) {
        destination[i] = source[i];
        i++;
    }
    destination[i] = 0;
    if (i + 1 < size) {
        destination[i + 1] = 0;
        return destination + i + 1;
    }
    return destination + i;
}

// A null source gives an empty string. The caller must know that destination is large enough.
char *strings_copy_unbounded(char *destination, const char *source)
{
    return strcpy(destination, source ? source : "");
}

char *strings_append_unbounded(char *destination, const char *source)
{
    return strcat(destination, source);
}

namespace {

// toupper of every byte, made once: the program never changes its locale, and a call into the
// C runtime per byte was the largest part of sorting and merging names.
struct UpperTable {
    unsigned char upper[256];
};

UpperTable make_upper_table(void)
{
    UpperTable table;
    for (int c = 0; c < 256; c++)
        table.upper[c] = static_cast<unsigned char>(toupper(c));
    return table;
}

const unsigned char *upper_of(void)
{
    // Built at the first comparison, from the locale in force at that moment.
    static const UpperTable table = make_upper_table();
    return table.upper;
}

}  // namespace

// Stops at the first difference or at a zero both texts share, so neither is read past its end; an
// n of 0 compares equal.
int strings_compare_ci_n(const char *a, const char *b, int n)
{
    const unsigned char *upper = upper_of();
    for (int i = 0; i < n; i++) {
        int ca = upper[static_cast<unsigned char>(a[i])];
        int cb = upper[static_cast<unsigned char>(b[i])];
        if (ca != cb)
            return ca - cb;
        if (!ca)
            return 0;
    }
    return 0;
}

int strings_compare_ci(const char *a, const char *b)
{
    const unsigned char *upper = upper_of();
    for (;; a++, b++) {
        int ca = upper[static_cast<unsigned char>(*a)];
        int cb = upper[static_cast<unsigned char>(*b)];
        if (ca != cb)
            return ca - cb;
        if (!ca)
            return 0;
    }
}

char strings_upper_ci(char c)
{
    return static_cast<char>(upper_of()[static_cast<unsigned char>(c)]);
}

int strings_compare_cs(const char *a, const char *b)
{
    int r = strcmp(a, b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int strings_length(const char *text)
{
    return text ? static_cast<int>(strlen(text)) : 0;
}

ErrorBlock *strings_write_line(StringsLineWriter write, void *sink, const char *format,
                               va_list args)
{
    char text[1024 + 2];  // most lines fit, with their CR LF
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    int length = vsnprintf(text, sizeof text - 2, format, args);
    char *line = text;
    char *long_line = nullptr;
    ErrorBlock *e = nullptr;
    // The first pass holds at most 1023 characters beside its terminator. A length of 1023 gives
    // 1026 and stays in text; 1024 gives 1027 and goes to allocated memory.
    if (length >= 0 && length + 3 > static_cast<int>(sizeof text)) {
        e = mem_alloc(&long_line, length + 3);
        if (!e) {
            vsnprintf(long_line, static_cast<size_t>(length) + 1, format, again);
            line = long_line;
        }
    }
    va_end(again);
    if (!e && length >= 0) {
        // CR overwrites the terminator, so the line handed to write is not zero-terminated and
        // must be taken by its length. It is valid only during that call.
        memcpy(line + length, "\r\n", 2);
        e = write(sink, line, length + 2);
    }
    mem_free(&long_line);
    return e;
}

ErrorBlock *strings_format_va(int size, int *length_out, char *buffer, const char *format, va_list args)
{
    if (size <= 0)
        return error_from_number_args(ERR_MAXSTRING, format);
    int n = vsnprintf(buffer, size, format, args);
    // vsnprintf returns the length the whole text needs, so n equal to size already means that the
    // last character was lost. *length_out is then left unset.
    if (n < 0 || n >= size) {
        buffer[size - 1] = 0;
        return error_from_number_args(ERR_MAXSTRING, format);
    }
    if (length_out)
        *length_out = n;
    return nullptr;
}

ErrorBlock *strings_format(int size, int *length_out, char *buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ErrorBlock *e = strings_format_va(size, length_out, buffer, format, args);
    va_end(args);
    return e;
}

int32_t strings_read_int(const char *text, int *used_out)
{
    const char *p = text;
    bool negative = *p == '-';
    if (negative)
        p++;
    uint32_t base = 10;
    if (p[0] == '0' && p[1] == 'x') {
        base = 16;
        p += 2;
    }
    // Unsigned, so that large values wrap instead of overflowing: "0xFFFFFFFF" reads as -1.
    uint32_t value = 0;
    for (;; p++) {
        int c = tolower(static_cast<unsigned char>(*p));
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            break;
        value = base * value + digit;
    }
    // The count includes the sign and the "0x".
    if (used_out)
        *used_out = static_cast<int>(p - text);
    return static_cast<int32_t>(negative ? 0u - value : value);
}

bool strings_whole_number(const char *text, int32_t *value_out)
{
    const char *p = text;
    while (*p == ' ')
        p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    if (!isdigit(static_cast<unsigned char>(*p)))
        return false;
    int64_t value = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); p++) {
        value = value * 10 + (*p - '0');
        // Lets 2147483648 through because "-2147483648" is valid; without the minus it is refused
        // after the loop. Checking at each digit also keeps a long row of digits from overflowing
        // the 64-bit value.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            return false;
    }
    while (*p == ' ')
        p++;
    if (*p)
        return false;
    value = negative ? -value : value;
    if (value > INT32_MAX)
        return false;
    *value_out = static_cast<int32_t>(value);
    return true;
}

// Decodes one escape or plain character at *p, advancing *p past it.
static int gstrans_char(const char **p)
{
    int c = static_cast<unsigned char>(*(*p)++);
    // A bar that ends the text stands for itself, and *p stays on the terminator for the next
    // call.
    if (c != '|' || !**p)
        return c;
    c = static_cast<unsigned char>(*(*p)++);
    // "|M" is 77 - 64 = 13, a carriage return, and "|@" is 0. Lower-case letters are outside the
    // range and come back unchanged.
    if (c >= 64 && c <= 95)
        return c - 64;
    if (c == '?')
        return 127;
    if (c == '!') {
        // Returns before the recursive call, which would step past the terminator.
        if (!**p)
            return 0;
        // The character after "|!" may itself be an escape: "|!|M" gives 13 + 128 = 141.
        return (gstrans_char(p) + 128) & 0xFF;
    }
    return c;
}

void strings_unescape(char *buffer, int size, const char *text, int *length_out)
{
    int n = 0;
    while (n < size - 1) {
        int c = gstrans_char(&text);
        buffer[n++] = static_cast<char>(c);
        // A decoded "|@" ends the result just as the end of the text does. The zero is counted:
        // "A|M" gives a length of 3.
        if (!c) {
            if (length_out)
                *length_out = n;
            return;
        }
    }
    if (size > 0)
        buffer[n] = 0;
    if (length_out)
        *length_out = n;
}

void strings_clear(void *block, size_t n)
{
    memset(block, 0, n);
}
