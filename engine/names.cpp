// The name store: a record per handle (offset, bytes reserved, length) and one text block that
// never holds holes. Texts lie in the block in handle order, so the newest live handle's text
// is always at the end of the block.
#include "engine/names.h"

#include <cstring>

#include "toolkit/base/memory.h"

namespace {

struct NameRecord {
    int32_t offset;    // of the text in the text block, -1 for a freed record
    int32_t reserved;  // length plus terminator, rounded up to a multiple of 4
    int32_t length;
};

// Texts beyond this leave room for the block's growth within a 32-bit size.
const int64_t TEXT_LIMIT = INT32_MAX / 2;

NameRecord *records;
int32_t record_count;
char *text_block;
int32_t text_used;
int32_t live_count;

bool live(uint32_t handle)
{
    return handle < static_cast<uint32_t>(record_count) && records[handle].offset >= 0;
}

}  // namespace

ErrorBlock *name_store_init(void)
{
    block_free(&records);
    block_free(&text_block);
    record_count = 0;
    text_used = 0;
    live_count = 0;
    uint32_t empty;
    return name_new(0, &empty);
}

ErrorBlock *name_new(int32_t length, uint32_t *handle_out)
{
    if (length < 0)
        return error_from_number(ERR_CORRUPT);
    int64_t reserved = (static_cast<int64_t>(length) + 4) & ~static_cast<int64_t>(3);
    if (text_used + reserved > TEXT_LIMIT)
        return error_from_number(ERR_NOMEM);
    // The text block may change size before the record array fails to grow; the live texts
    // are kept either way, so a failure still leaves the store as it was.
    ErrorBlock *e = block_fit(&text_block, static_cast<long>(text_used + reserved));
    if (!e)
        e = block_fit(&records, (record_count + 1) * static_cast<long>(sizeof(NameRecord)));
    if (e)
        return e;
    // A shrink and regrow can leave old text behind the used part: clear it for the terminator.
    memset(text_block + text_used, 0, static_cast<size_t>(reserved));
    records[record_count] = {text_used, static_cast<int32_t>(reserved), length};
    *handle_out = static_cast<uint32_t>(record_count);
    record_count++;
    text_used += static_cast<int32_t>(reserved);
    live_count++;
    return nullptr;
}

ErrorBlock *name_store(const char *text, uint32_t *handle_out)
{
    int32_t length = static_cast<int32_t>(strlen(text));
    ErrorBlock *e = name_new(length, handle_out);
    if (!e)
        memcpy(text_block + records[*handle_out].offset, text, static_cast<size_t>(length) + 1);
    return e;
}

ErrorBlock *name_dup(uint32_t handle, uint32_t *handle_out)
{
    if (!live(handle))
        handle = 0;
    int32_t length = records[handle].length;
    ErrorBlock *e = name_new(length, handle_out);
    // Offsets, not pointers: name_new may have moved the text block.
    if (!e)
        memcpy(text_block + records[*handle_out].offset, text_block + records[handle].offset,
               static_cast<size_t>(length) + 1);
    return e;
}

void name_free(uint32_t handle)
{
    if (handle == 0 || !live(handle))
        return;
    NameRecord freed = records[handle];
    if (static_cast<int32_t>(handle) == record_count - 1) {
        text_used = freed.offset;
        record_count--;
        while (records[record_count - 1].offset < 0)  // handle 0 is never freed
            record_count--;
    } else {
        int32_t end = freed.offset + freed.reserved;
        memmove(text_block + freed.offset, text_block + end, static_cast<size_t>(text_used - end));
        text_used -= freed.reserved;
        records[handle].offset = -1;
        for (int32_t h = static_cast<int32_t>(handle) + 1; h < record_count; h++)
            if (records[h].offset >= 0)
                records[h].offset -= freed.reserved;
    }
    live_count--;
    // Storing or freeing n names resizes the blocks a number of times that grows with log n
    // (block_fit). Should the heap refuse to shrink them, the larger blocks serve as well.
    (void)block_fit(&text_block, text_used);
    (void)block_fit(&records, record_count * static_cast<long>(sizeof(NameRecord)));
}

char *name_text(uint32_t handle)
{
    return text_block + records[live(handle) ? handle : 0].offset;
}

int32_t name_live_count(void)
{
    return live_count;
}
