// The messages store: records of a token, a NUL, a text and a NUL, back to back, ended by an
// empty token. Loading filters comments and blank lines and cuts the records in place;
// expansion replaces "{TOKEN}" references in a text within a given capacity.
#include "toolkit/base/messages.h"

#include <cstdio>
#include <cstring>

#include "toolkit/base/memory.h"
#include "toolkit/base/strings.h"
#include "toolkit/base/text_units.h"

namespace {

char *store;        // memory block; its anchor
size_t store_used;  // bytes of records, stopping at the end marker

// Replacements per expansion: a message file whose texts refer to each other in a cycle
// would otherwise keep the pass going for ever.
const int max_replacements = 1024;

// Drops comments ("//" after a control character or at the start) and shrinks every run of
// control characters to its first one. Returns the filtered length.
size_t filter(char *data, size_t size)
{
    size_t out = 0;
    unsigned char prev = '\n';
    for (size_t i = 0; i < size; i++) {
        unsigned char c = data[i];
        if (c == '/' && i + 1 < size && data[i + 1] == '/' && prev < 32) {
            while (i < size && static_cast<unsigned char>(data[i]) >= 32)
                i++;
            continue;  // the control character that ends the comment goes with it
        }
        if (c >= 32 || prev >= 32)
            data[out++] = static_cast<char>(c);
        prev = c;
    }
    return out;
}

// Cuts records in the filtered data at base (followed by two NULs) and returns the length
// of the records kept.
size_t parse(char *base)
{
    char *p = base;
    char *last = base;
    bool last_complete = false;
    for (;;) {
        last = p;
        while (*p && *p != ':')
            p++;
        bool had_colon = *p == ':';
        *p++ = 0;
        char *text = p;
        last_complete = false;
        if (!*p)
            break;
        while (static_cast<unsigned char>(*p) >= 31)
            p++;
        *p++ = 0;
        last_complete = had_colon && *last && *text;
        if (!*p)
            break;
    }
    if (last_complete) {
        // p is just past the last text's terminator: the end marker.
        return static_cast<size_t>(p - base);
    }
    *last = 0;
    return static_cast<size_t>(last - base);
}

}  // namespace

void messages_reset(void)
{
    mem_block_free(&store);
    (void)mem_block_alloc(&store, 0);  // without a block the store is empty all the same
    store_used = 0;
}

ErrorBlock *messages_load_data(const char *data, size_t size)
{
    // The data goes after the records, with room for the two NULs that end the parse.
    ErrorBlock *e = mem_block_resize(&store, static_cast<long>(store_used + size + 2));
    if (e)
        return e;
    char *base = store + store_used;
    memcpy(base, data, size);
    size_t n = filter(base, size);
    base[n] = 0;
    base[n + 1] = 0;
    store_used += parse(base);
    return nullptr;
}

bool messages_empty(void)
{
    return store_used == 0;
}

const char *messages_lookup(const char *token)
{
    if (!store)
        return token;
    const char *p = store;
    const char *end = store + store_used;
    // The count of bytes in use ends the records: a line that began with ":" left a record
    // with an empty token, which must not hide the records after it.
    while (p < end) {
        const char *text = p + strlen(p) + 1;
        if (strcmp(p, token) == 0)
            return text;
        p = text + strlen(text) + 1;
    }
    return token;
}

void messages_expand(char *text, size_t capacity)
{
    size_t len = strlen(text);
    size_t pos = 0;
    int replacements = 0;
    for (;;) {
        char c = text[pos];
        if (!c)
            break;
        pos++;
        if (c != '{')
            continue;
        if (!text[pos])
            break;
        if (text[pos] == '{') {
            // "{{" is a literal brace: drop the first, go on after the second.
            memmove(text + pos - 1, text + pos, len - pos + 1);
            len--;
            continue;
        }
        size_t end = pos;
        while (text[end] && text[end] != '}' && end - pos < 31)
            end++;
        if (end - pos >= 31 || text[end] != '}')
            continue;
        char token[32];
        size_t token_len = end - pos;
        memcpy(token, text + pos, token_len);
        token[token_len] = 0;
        const char *replacement = messages_lookup(token);
        size_t rlen = strlen(replacement);
        size_t new_len = len + rlen - token_len - 2;
        if (new_len >= capacity || replacements >= max_replacements) {
            pos = end + 1;
            continue;
        }
        memmove(text + pos - 1 + rlen, text + end + 1, len - end);
        memcpy(text + pos - 1, replacement, rlen);
        len = new_len;
        pos--;
        replacements++;
    }
}

ErrorBlock *messages_format_va(char *buffer, size_t size, const char *format, va_list args)
{
    char work[1024];
    ErrorBlock *e = strings_copy_checked(work, format, sizeof work);
    if (e)
        return e;
    messages_expand(work, sizeof work);
    int written = vsnprintf(buffer, size, work, args);
    // A text cut short ends where its last whole character does.
    if (written < 0 || static_cast<size_t>(written) >= size)
        buffer[text_units_whole(buffer, static_cast<int>(size) - 1)] = 0;
    messages_expand(buffer, size);
    return nullptr;
}

ErrorBlock *messages_format(char *buffer, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ErrorBlock *e = messages_format_va(buffer, size, format, args);
    va_end(args);
    return e;
}
