// The registry layer: full key paths split into a root and a sub-key, thin forms of the checked
// registry calls, and reading one text value by full path for path variables. Every key it
// opens is closed through reg_close, which keeps the first error.
#include "toolkit/services/registry.h"

#include <cstring>

#include "toolkit/base/strings.h"
#include "toolkit/services/syscalls.h"
#include "toolkit/services/syserr.h"

namespace {

struct RootName {
    const char *long_name;
    const char *short_name;
    HKEY key;
};

const RootName root_names[] = {
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS", "HKU", HKEY_USERS},
    {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
};

bool name_is(const char *text, int length, const char *name)
{
    return static_cast<int>(strlen(name)) == length && strings_compare_ci_n(text, name, length) == 0;
}

void set_empty(char *buffer, int size, int *length_out)
{
    if (size > 0)
        buffer[0] = 0;
    if (length_out)
        *length_out = 0;
}

// Makes the bytes of a queried value a terminated text in the buffer, and the length that of
// the text with its terminator. Only string types are text; a string stored without its
// terminator gets one when there is room.
ErrorBlock *check_text(const char *name, DWORD type, char *buffer, int size, DWORD *length)
{
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return syserr_from_code(ERROR_DATATYPE_MISMATCH, "RegQueryValueEx", "%s", name);
    if (*length == 0 || buffer[*length - 1] != 0) {
        if (static_cast<int>(*length) >= size)
            return syserr_from_code(ERROR_MORE_DATA, "RegQueryValueEx", "%s", name);
        buffer[*length] = 0;
    }
    *length = static_cast<DWORD>(strlen(buffer) + 1);
    return nullptr;
}

}  // namespace

HKEY reg_root_from_name(const char *text, int length)
{
    for (const RootName &root : root_names) {
        if (name_is(text, length, root.long_name) || name_is(text, length, root.short_name))
            return root.key;
    }
    return nullptr;
}

ErrorBlock *reg_open_path(const char *path, HKEY *key_out, char mode)
{
    *key_out = nullptr;
    const char *slash = strchr(path, '\\');
    if (!slash)
        return nullptr;
    HKEY root = reg_root_from_name(path, static_cast<int>(slash - path));
    REGSAM access = mode == 'r' ? KEY_READ : mode == 'w' ? KEY_WRITE : KEY_ALL_ACCESS;
    ErrorBlock *e = xRegOpenKeyEx(root, slash + 1, 0, access, key_out);
    if (e)
        *key_out = nullptr;
    return e;
}

ErrorBlock *reg_create_path(const char *path, HKEY *key_out)
{
    const char *slash = strchr(path, '\\');
    if (!slash)
        return nullptr;
    return reg_create_key(reg_root_from_name(path, static_cast<int>(slash - path)), slash + 1,
                          key_out);
}

ErrorBlock *reg_create_key(HKEY parent, const char *name, HKEY *key_out)
{
    HKEY key = nullptr;
    DWORD disposition;
    ErrorBlock *e = xRegCreateKeyEx(parent, name, 0, "", 0, KEY_ALL_ACCESS, nullptr, &key,
                                    &disposition);
    if (!e)
        *key_out = key;
    return e;
}

ErrorBlock *reg_open_key(HKEY parent, const char *name, HKEY *key_out)
{
    ErrorBlock *e = xRegOpenKeyEx(parent, name, 0, KEY_ALL_ACCESS, key_out);
    if (e)
        *key_out = nullptr;
    return e;
}

ErrorBlock *reg_set_string(HKEY key, const char *name, const char *text)
{
    return xRegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                          static_cast<DWORD>(strlen(text) + 1));
}

ErrorBlock *reg_query_value(HKEY key, const char *name, void *buffer, DWORD *size_inout,
                            DWORD *type_out)
{
    return xRegQueryValueEx(key, name, nullptr, type_out, static_cast<BYTE *>(buffer),
                            size_inout);
}

ErrorBlock *reg_enum_key(HKEY key, char *name, DWORD *size_inout, int *finished_out, DWORD *index)
{
    ErrorBlock *e = xRegEnumKeyEx(key, *index, name, size_inout, nullptr, nullptr, nullptr,
                                  nullptr, finished_out);
    (*index)++;
    return e;
}

ErrorBlock *reg_enum_value(HKEY key, char *name, DWORD name_size, DWORD *type_out, void *data,
                           DWORD *data_size_inout, int *finished_out, DWORD *index)
{
    ErrorBlock *e = xRegEnumValue(key, *index, name, &name_size, nullptr, type_out,
                                  static_cast<BYTE *>(data), data_size_inout, finished_out);
    (*index)++;
    return e;
}

ErrorBlock *registry_delete_key(HKEY parent, const char *name)
{
    return xRegDeleteKey(parent, name);
}

ErrorBlock *registry_delete_value(HKEY key, const char *name)
{
    return xRegDeleteValue(key, name);
}

ErrorBlock *reg_close(HKEY *key, ErrorBlock *earlier)
{
    if (!*key)
        return earlier;
    // A failing close refills the shared system error block, which may hold the earlier error.
    static ErrorBlock held;
    earlier = error_hold(&held, earlier);
    ErrorBlock *e = xRegCloseKey(*key);
    *key = nullptr;
    return earlier ? earlier : e;
}

ErrorBlock *reg_read_path_value(const char *path, char *buffer, int size, int *length_out)
{
    // Copied first: path variables are expanded in place, so the path may lie in the buffer.
    char key_path[260];
    strings_copy(key_path, path, sizeof key_path);
    const char *value = "";
    char *slash = strrchr(key_path, '\\');
    if (slash) {
        *slash = 0;
        value = slash + 1;
    }
    HKEY key;
    ErrorBlock *e = reg_open_path(key_path, &key, 'r');
    if (e || !key) {
        set_empty(buffer, size, length_out);
        return e;
    }
    DWORD length = size > 0 ? size : 0;
    DWORD type = REG_NONE;
    e = reg_query_value(key, value, buffer, &length, &type);
    if (!e)
        e = check_text(value, type, buffer, size, &length);
    if (e)
        set_empty(buffer, size, length_out);
    else if (length_out)
        *length_out = static_cast<int>(length);
    return reg_close(&key, e);
}
