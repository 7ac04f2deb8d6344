// Validation strings: walking and editing the commands of an "abx" icon's description, and
// reading its condition expressions and click flags. Knows nothing of windows.
#include "toolkit/base/validation.h"

#include <cstring>

namespace {

// The end of an argument that starts at p: the next lone backslash or the terminator. A pair
// of backslashes is a literal one; a backslash last in the string ends it.
const char *argument_end(const char *p)
{
    while (*p) {
        if (*p == '\\') {
            if (p[1] != '\\')
                break;
            p++;
        }
        p++;
    }
    return p;
}

// The command at p: its letter (0 for a backslash that ends the string) and where its
// argument starts.
const char *command_at(const char *p, char *letter)
{
    if (*p != '\\') {
        *letter = 's';
        return p;
    }
    *letter = p[1];
    return p[1] ? p + 2 : p + 1;
}

// Copies the argument from start to end with every pair made single, cut to size - 1.
void unescape(const char *start, const char *end, char *out, int size)
{
    if (size <= 0)
        return;
    int n = 0;
    for (const char *p = start; p < end && n < size - 1; p++) {
        if (*p == '\\')
            p++;
        out[n++] = *p;
    }
    out[n] = 0;
}

}  // namespace

const char *validation_next_command(const char *position, char *letter_out, char *argument,
                                    int size)
{
    const char *start = command_at(position, letter_out);
    const char *end = argument_end(start);
    unescape(start, end, argument, size);
    return end;
}

bool validation_locate_command(char letter, const char *string, const char **start_out,
                               const char **end_out, const char **string_end_out)
{
    const char *p = string;
    while (*p) {
        char found;
        const char *start = command_at(p, &found);
        const char *end = argument_end(start);
        if (found == letter && found) {
            *start_out = start;
            *end_out = end;
            *string_end_out = end + strlen(end);
            return true;
        }
        p = end;
    }
    return false;
}

char *validation_find_argument(const char *string, char letter, char *buffer, int size)
{
    const char *start, *end, *string_end;
    if (!validation_locate_command(letter, string, &start, &end, &string_end))
        return nullptr;
    unescape(start, end, buffer, size);
    return buffer;
}

void validation_replace_argument(char letter, const char *escaped, char *string, int size)
{
    const char *start, *end, *string_end;
    if (!validation_locate_command(letter, string, &start, &end, &string_end))
        return;
    long head = start - string;
    long tail = string_end - end + 1;
    long room = size - head - tail;
    long length = static_cast<long>(strlen(escaped));
    // Too long: drop whole units (a pair or one character) from the front until it fits.
    while (length > room && length > 0) {
        int unit = escaped[0] == '\\' && escaped[1] == '\\' ? 2 : 1;
        escaped += unit;
        length -= unit;
    }
    if (length > room)
        return;
    char *argument = string + head;
    memmove(argument + length, end, tail);
    memcpy(argument, escaped, length);
}

int validation_escape(char *out, const char *text, int size)
{
    if (size <= 0)
        return 0;
    int n = 0;
    for (const char *p = text; *p; p++) {
        int need = *p == '\\' ? 2 : 1;
        if (n + need > size - 1)
            break;
        out[n++] = *p;
        if (need == 2)
            out[n++] = '\\';
    }
    out[n] = 0;
    return n;
}

bool validation_condition(const char *expression, bool current, uint32_t state, bool *own_grey)
{
    bool negate = false;
    char combine = 0;
    bool previous = false;
    *own_grey = false;
    for (const char *p = expression; *p; p++) {
        bool value;
        switch (*p) {
        case '!': negate = !negate; continue;
        case '+':
        case '-': combine = *p; continue;
        case 'S': value = state & ICON_SELECTED; break;
        case 'P': value = state & ICON_PRESSED; break;
        case 'F': value = state & ICON_FOCUSED; break;
        case 'M': value = state & ICON_MARKED; break;
        case 'G':
            value = state & ICON_DISABLED;
            *own_grey = true;
            break;
        case '1': value = true; break;
        case '0': value = false; break;
        default: value = previous; break;
        }
        if (negate)
            value = !value;
        current = combine == '+' ? current || value : combine == '-' ? current && value : value;
        previous = value;
        negate = false;
        combine = 0;
    }
    return current;
}

uint32_t validation_click_flags(const char *argument)
{
    uint32_t flags = 0;
    bool release = false;
    for (const char *p = argument; *p; p++) {
        switch (*p) {
        case '1': flags |= release ? CLICK_RELEASE : CLICK_PRESS; break;
        case '2': flags |= release ? CLICK_DOUBLE_RELEASE : CLICK_DOUBLE; break;
        case 'A': flags |= CLICK_REPEAT; break;
        case 'D': flags |= CLICK_DRAG; break;
        case 'R': release = true; break;
        default: break;
        }
    }
    return flags;
}
