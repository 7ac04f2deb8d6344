// The scrap area: its root, the slot bitmap and the slot paths. A slot number is split into
// 5-bit groups from bits 25-29 down to bits 0-4; each non-zero group adds one path level, so
// every multiple of 32 is a directory holding the next 31 slots and is never handed out.
#include "toolkit/services/scrap.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "toolkit/services/filetree.h"
#include "toolkit/base/memory.h"
#include "toolkit/services/fs.h"
#include "toolkit/base/strings.h"

namespace {

const long BITMAP_CHUNK = 128;
const int32_t SLOTS_PER_DIRECTORY = 32;

char temp_root[FS_PATH_SIZE];  // no trailing backslash; empty while the area is unusable
const char *base_name = "";
int32_t instance;
int32_t slot_count;        // slots handed out or reserved as directories
uint32_t *slot_bitmap;     // memory block: bit n % 32 of word n / 32 for slot n
char slot_path[FS_PATH_SIZE];

bool slot_taken(int32_t slot)
{
    return slot_bitmap[slot / 32] & (1u << (slot % 32));
}

void slot_take(int32_t slot)
{
    slot_bitmap[slot / 32] |= 1u << (slot % 32);
}

// "Twinfolds17" is a leftover area of the base "Twinfolds"; "Twinfolds-old" is not.
bool is_leftover(const char *name)
{
    size_t length = strlen(base_name);
    if (strings_compare_ci_n(name, base_name, static_cast<int>(length)) != 0 || !name[length])
        return false;
    for (const char *digit = name + length; *digit; digit++) {
        if (!isdigit(static_cast<unsigned char>(*digit)))
            return false;
    }
    return true;
}

ErrorBlock *remove_if_leftover(void *, const ObjectInfo *entry, bool *)
{
    char leftover[FS_PATH_SIZE];
    if (is_leftover(entry->name) && !fs_join(leftover, sizeof leftover, temp_root, entry->name))
        (void)filetree_delete(leftover);  // a leftover still open is passed over
    return nullptr;
}

// A leftover that cannot be deleted (a file still open) is passed over: start-up goes on, and
// so it does when nothing matches, which is an error of the first find call.
void remove_leftovers(void)
{
    char pattern[FS_PATH_SIZE];
    if (snprintf(pattern, sizeof pattern, "%s*", base_name) < static_cast<int>(sizeof pattern))
        (void)fs_enum_each(temp_root, pattern, remove_if_leftover, nullptr);
}

// The system's temporary directory without its trailing backslash, or the empty text.
void take_temp_path(void)
{
    DWORD length = GetTempPathA(sizeof temp_root, temp_root);
    if (length == 0 || length >= sizeof temp_root)
        temp_root[0] = 0;
    else if (temp_root[length - 1] == '\\')
        temp_root[length - 1] = 0;
}

}  // namespace

ErrorBlock *scrap_initialise(const char *base, const char *root)
{
    slot_count = 0;
    base_name = base;
    // A root that does not fit is refused rather than cut: the cut text names another
    // directory, whose contents leftover removal and close-down would delete.
    bool root_fits = true;
    if (!root)
        take_temp_path();
    else if (fs_path_fits(root))
        strcpy(temp_root, root);
    else
        root_fits = false;
    if (!root_fits)
        temp_root[0] = 0;
    if (temp_root[0])
        remove_leftovers();
    instance = 0;
    // Errors are made last: the leftover removal makes (and drops) errors of its own.
    mem_block_free(&slot_bitmap);
    if (!root_fits)
        return error_from_number_args(ERR_MAXSTRING, "scrap_initialise");
    return mem_block_alloc(&slot_bitmap, BITMAP_CHUNK);
}

ErrorBlock *scrap_slot_allocate(int32_t *slot_out)
{
    *slot_out = 0;
    for (int32_t slot = 1; slot < slot_count; slot++) {
        if (slot % SLOTS_PER_DIRECTORY && !slot_taken(slot)) {
            slot_take(slot);
            *slot_out = slot;
            return nullptr;
        }
    }
    int32_t slot = slot_count;
    ErrorBlock *e = mem_block_extend(&slot_bitmap, (slot_count + 2) / 32 * 4 + 4, BITMAP_CHUNK);
    if (!e && slot % SLOTS_PER_DIRECTORY == 0) {
        // Slot 0 is the area's root, made by the first allocation. A root too long for the
        // slot's path gives no path: that is the error, not a call on an empty name.
        const char *path = scrap_path(slot);
        e = path[0] || !temp_root[0] ? fs_create_dir(path) : error_from_number_args(ERR_MAXSTRING, "scrap_path");
        if (!e)
            slot_take(slot++);
    }
    if (e)
        return e;
    slot_take(slot);
    slot_count = slot + 1;
    *slot_out = slot;
    return nullptr;
}

const char *scrap_path(int32_t slot)
{
    const int size = sizeof slot_path;
    slot_path[0] = 0;
    if (!temp_root[0])
        return slot_path;
    int length = snprintf(slot_path, size, "%s\\%s%d\\", temp_root, base_name, instance);
    for (int shift = 25; shift >= 0 && length < size; shift -= 5) {
        int group = (slot >> shift) & 31;
        if (group)
            length += snprintf(slot_path + length, size - length, "%c%02d\\", shift ? 'D' : 'F', group);
    }
    // A cut path would name another object.
    if (length >= size || !fs_path_fits(slot_path))
        slot_path[0] = 0;
    else
        slot_path[length - 1] = 0;
    return slot_path;
}

ErrorBlock *scrap_remove_all(void)
{
    const char *area = scrap_path(0);
    return area[0] ? filetree_delete(area) : nullptr;
}

bool scrap_file_exists_in(const char *directory, const char *name)
{
    char path[FS_PATH_SIZE];
    int type = OBJECT_NOTHING;
    if (fs_join(path, sizeof path, directory, name) || fs_object_type(path, &type))
        return false;
    return type != OBJECT_NOTHING;
}
