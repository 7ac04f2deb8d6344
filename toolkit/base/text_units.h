// How long a text is where the system counts its length: the program's texts are UTF-8,
// and a path's 259 characters, an edit field's limit and a registry name count UTF-16 units.
// Pure code: no system calls.
#ifndef TF_TOOLKIT_BASE_TEXT_UNITS_H
#define TF_TOOLKIT_BASE_TEXT_UNITS_H

// The UTF-16 units of a UTF-8 text: one for each character of the first plane, two for each
// one beyond it. A byte that begins no whole character counts one, as the system reads it
// (the replacement character).
int text_units_count(const char *text);

// Where a text may be cut at or before byte index without splitting a character: index moved
// back over the continuation bytes of UTF-8 to the start of the character they belong to. A
// character has at most three; more are no character's, and a cut among them splits nothing.
inline int text_units_boundary(const char *text, int index)
{
    for (int back = 0; back < 3 && index > 0; back++) {
        if ((static_cast<unsigned char>(text[index]) & 0xC0) != 0x80)
            break;
        index--;
    }
    return index;
}

// The length to keep of a text that was cut after length bytes, so that it does not end with
// the first bytes of a character whose rest was cut off. Inline, as the small programs that
// format messages take no more of this module.
inline int text_units_whole(const char *text, int length)
{
    if (length <= 0)
        return 0;
    int start = text_units_boundary(text, length - 1);
    unsigned char lead = static_cast<unsigned char>(text[start]);
    int needs = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return start + needs > length ? start : length;
}

// The bytes a buffer needs for any text of that many units, terminator included: a unit
// takes at most three bytes of UTF-8 (a character of two units takes four).
constexpr int text_units_bytes(int units)
{
    return units * 3 + 1;
}

// The units a buffer of that many bytes holds whatever their script: the inverse of
// text_units_bytes.
constexpr int text_units_room(int bytes)
{
    return bytes > 0 ? (bytes - 1) / 3 : 0;
}

#endif
