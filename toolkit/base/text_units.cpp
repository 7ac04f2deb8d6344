// UTF-8 read one character at a time, by its lead byte and the continuation bytes it needs.
#include "toolkit/base/text_units.h"

namespace {

bool is_continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The bytes of the character at p and its units; a malformed sequence is one byte, one unit.
int character_at(const unsigned char *p, int *units)
{
    *units = 1;
    unsigned char lead = p[0];
    // The bytes a lead byte announces; 0xC0, 0xC1 and 0xF5 on begin only overlong forms or
    // values past U+10FFFF.
    int length = 1;
    if (lead >= 0xC2 && lead < 0xE0)
        length = 2;
    else if (lead >= 0xE0 && lead < 0xF0)
        length = 3;
    else if (lead >= 0xF0 && lead < 0xF5)
        length = 4;
    if (length == 1)
        return 1;
    for (int i = 1; i < length; i++) {
        if (!is_continuation(p[i]))
            return 1;
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] >= 0xA0)
        || (lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] >= 0x90))
        return 1;
    if (length == 4)
        *units = 2;
    return length;
}

}  // namespace

int text_units_count(const char *text)
{
    int count = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        int units;
        p += character_at(p, &units);
        count += units;
    }
    return count;
}
