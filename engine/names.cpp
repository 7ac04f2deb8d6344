// The name store: a record per handle (offset, bytes reserved, length) and one text block that
// never holds holes. Texts lie in the block in handle order, so the newest live handle's text
// is always at the end of the block.
#include "engine/names.h"

#include <cstring>

#include "toolkit/base/memory.h"

struct NameRecord {
    int32_t offset;    // of the text in the text block, -1 for a freed record
    int32_t reserved;  // length plus terminator, rounded up to a multiple of 4
    int32_t length;
    int32_t key;       // offset of the comparison key from the text, 0 for a text that is its own
};

namespace {

// Texts beyond this leave room for the block's growth within a 32-bit size.
const int64_t TEXT_LIMIT = INT32_MAX / 2;

bool live(const NameStore *n, uint32_t handle)
{
    return handle < static_cast<uint32_t>(n->record_count) && n->records[handle].offset >= 0;
}

// A new handle for bytes zero-filled bytes at the end of the text block, its text length long.
[[nodiscard]] ErrorBlock *reserve(NameStore *names, int32_t length, int64_t bytes, uint32_t *handle_out)
{
    int64_t reserved = (bytes + 3) & ~static_cast<int64_t>(3);
    if (names->text_used + reserved > TEXT_LIMIT)
        return error_from_number(ERR_NOMEM);
    // The text block may change size before the record array fails to grow; the live texts
    // are kept either way, so a failure still leaves the store as it was.
    ErrorBlock *e = mem_block_fit(&names->text_block, static_cast<long>(names->text_used + reserved));
    if (!e)
        e = mem_block_fit(&names->records,
                      (names->record_count + 1) * static_cast<long>(sizeof(NameRecord)));
    if (e)
        return e;
    // A shrink and regrow can leave old text behind the used part: clear it for the terminator.
    memset(names->text_block + names->text_used, 0, static_cast<size_t>(reserved));
    names->records[names->record_count] = {names->text_used, static_cast<int32_t>(reserved), length, 0};
    *handle_out = static_cast<uint32_t>(names->record_count);
    names->record_count++;
    names->text_used += static_cast<int32_t>(reserved);
    names->live_count++;
    return nullptr;
}

}  // namespace

ErrorBlock *names_store_init(NameStore *names)
{
    name_store_release(names);
    uint32_t empty;
    return names_new(names, 0, &empty);
}

void name_store_release(NameStore *names)
{
    mem_block_free(&names->records);
    mem_block_free(&names->text_block);
    names->record_count = 0;
    names->text_used = 0;
    names->live_count = 0;
}

ErrorBlock *names_new(NameStore *names, int32_t length, uint32_t *handle_out)
{
    if (length < 0)
        return error_from_number(ERR_CORRUPT);
    return reserve(names, length, static_cast<int64_t>(length) + 1, handle_out);
}

ErrorBlock *names_store(NameStore *names, const char *text, uint32_t *handle_out)
{
    return names_store_keyed(names, text, nullptr, handle_out);
}

ErrorBlock *names_store_keyed(NameStore *names, const char *text, const char *key, uint32_t *handle_out)
{
    size_t length = strlen(text);
    size_t key_size = key ? strlen(key) + 1 : 0;
    ErrorBlock *e = reserve(names, static_cast<int32_t>(length), static_cast<int64_t>(length) + 1 + key_size,
                            handle_out);
    if (e)
        return e;
    NameRecord *record = &names->records[*handle_out];
    memcpy(names->text_block + record->offset, text, length + 1);
    if (key) {
        record->key = static_cast<int32_t>(length) + 1;
        memcpy(names->text_block + record->offset + record->key, key, key_size);
    }
    return nullptr;
}

ErrorBlock *names_dup(NameStore *names, uint32_t handle, uint32_t *handle_out)
{
    if (!live(names, handle))
        handle = 0;
    NameRecord from = names->records[handle];
    size_t bytes = static_cast<size_t>(from.length) + 1;
    if (from.key)
        bytes = static_cast<size_t>(from.key) + strlen(names->text_block + from.offset + from.key) + 1;
    ErrorBlock *e = reserve(names, from.length, static_cast<int64_t>(bytes), handle_out);
    // Offsets, not pointers: reserve may have moved the text block.
    if (!e) {
        names->records[*handle_out].key = from.key;
        memcpy(names->text_block + names->records[*handle_out].offset, names->text_block + from.offset, bytes);
    }
    return e;
}

void names_free(NameStore *names, uint32_t handle)
{
    if (handle == 0 || !live(names, handle))
        return;
    NameRecord freed = names->records[handle];
    if (static_cast<int32_t>(handle) == names->record_count - 1) {
        names->text_used = freed.offset;
        names->record_count--;
        while (names->records[names->record_count - 1].offset < 0)  // handle 0 is never freed
            names->record_count--;
    } else {
        int32_t end = freed.offset + freed.reserved;
        memmove(names->text_block + freed.offset, names->text_block + end,
                static_cast<size_t>(names->text_used - end));
        names->text_used -= freed.reserved;
        names->records[handle].offset = -1;
        for (int32_t h = static_cast<int32_t>(handle) + 1; h < names->record_count; h++)
            if (names->records[h].offset >= 0)
                names->records[h].offset -= freed.reserved;
    }
    names->live_count--;
    // Storing or freeing n names resizes the blocks a number of times that grows with log n
    // (mem_block_fit). Should the heap refuse to shrink them, the larger blocks serve as well.
    (void)mem_block_fit(&names->text_block, names->text_used);
    (void)mem_block_fit(&names->records, names->record_count * static_cast<long>(sizeof(NameRecord)));
}

char *names_text(const NameStore *names, uint32_t handle)
{
    return names->text_block + names->records[live(names, handle) ? handle : 0].offset;
}

const char *names_key(const NameStore *names, uint32_t handle)
{
    const NameRecord &record = names->records[live(names, handle) ? handle : 0];
    return names->text_block + record.offset + record.key;
}

int32_t names_live_count(const NameStore *names)
{
    return names->live_count;
}
