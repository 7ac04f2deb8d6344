// Names as the system counts their characters: UTF-16 units of UTF-8 text. Apart from the
// rest of the names' text work, so that the uninstaller takes this alone.
#include "toolkit/base/fs_paths.h"

#include <cstring>

namespace {

// The bytes of the UTF-8 character text starts with, 0 for bytes that start none (or the end).
int sequence_length(const char *text, const char *end)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    int length = *p < 0x80 ? 1 : *p < 0xC2 ? 0 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : *p < 0xF5 ? 4 : 0;
    if (length > end - text)
        return 0;
    for (int i = 1; i < length; i++)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

}  // namespace

size_t fs_text_chars(const char *text, size_t length)
{
    const char *end = text + length;
    size_t units = 0;
    for (const char *p = text; p < end; units++) {
        int bytes = sequence_length(p, end);
        if (bytes == 0)
            return length;  // the code page's bytes, one a character
        units += bytes == 4 ? 1 : 0;
        p += bytes;
    }
    return units;
}

size_t fs_name_chars(const char *name)
{
    return fs_text_chars(name, strlen(name));
}

bool fs_utf8_valid(const char *text)
{
    const char *end = text + strlen(text);
    for (int bytes; text < end; text += bytes)
        if ((bytes = sequence_length(text, end)) == 0)
            return false;
    return true;
}
