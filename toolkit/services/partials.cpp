// The record of partial copies in the registry. The key stays open while a record is, so
// that an entry costs one call to make and one to drop.
#include "toolkit/services/partials.h"

#include <cstring>

#include "toolkit/services/registry.h"
#include "toolkit/base/strings.h"
#include "toolkit/services/syscalls.h"

namespace {

char key_path[1024];  // empty: no record open
HKEY key;             // null until the key is opened or made

// The key of an open record, made when make is set; stays null when there is none to read.
ErrorBlock *record_key(bool make)
{
    if (key || !key_path[0])
        return nullptr;
    if (make)
        return reg_create_path(key_path, &key);
    ErrorBlock *e = reg_open_path(key_path, &key, 'a');
    return e && e->number == ERROR_FILE_NOT_FOUND ? nullptr : e;
}

bool empty_key(void)
{
    char name[1024];
    DWORD index = 0;
    int finished = 0;
    DWORD type = 0;
    DWORD size = 0;
    ErrorBlock *e = reg_enum_value(key, name, sizeof name, &type, nullptr, &size, &finished, &index);
    return !e && finished;
}

}  // namespace

ErrorBlock *partials_open(const char *path)
{
    key = nullptr;
    return strings_copy_checked(key_path, path, sizeof key_path);
}

ErrorBlock *partials_close(ErrorBlock *earlier)
{
    // The registry's calls fill the system's error block, which earlier may be.
    static ErrorBlock held;
    earlier = error_hold(&held, earlier);
    bool empty = key && empty_key();
    ErrorBlock *e = reg_close(&key, nullptr);
    // Only an empty key goes: nothing of the record stays once every copy was placed.
    const char *slash = strchr(key_path, '\\');
    if (!e && empty && slash)
        e = xRegDeleteKey(reg_root_from_name(key_path, static_cast<int>(slash - key_path)), slash + 1);
    key_path[0] = 0;
    return earlier ? earlier : e;
}

ErrorBlock *partials_add(const char *path, const char *final)
{
    ErrorBlock *e = record_key(true);
    if (!e && key)
        e = reg_set_string(key, path, final ? final : "");
    return e;
}

ErrorBlock *partials_drop(const char *path)
{
    if (!key)
        return nullptr;
    ErrorBlock *e = xRegDeleteValue(key, path);
    return e && e->number == ERROR_FILE_NOT_FOUND ? nullptr : e;
}

ErrorBlock *partials_at(uint32_t index, char *path, int path_size, char *final, int final_size,
                        bool *finished_out)
{
    *finished_out = true;
    ErrorBlock *e = record_key(false);
    if (e || !key)
        return e;
    DWORD at = index;
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(final_size - 1);
    int finished = 0;
    e = reg_enum_value(key, path, static_cast<DWORD>(path_size), &type, final, &size, &finished, &at);
    if (e || finished)
        return e;
    final[size] = 0;
    if (type != REG_SZ)
        final[0] = 0;
    *finished_out = false;
    return nullptr;
}
