// The registry layer: root key names, opening and creating keys by full path ("HKCU\Software\..."),
// text values, enumeration, reading one value by full path, and closing keys so that the first
// error survives. Reaches the registry only through the checked system calls.
#ifndef TF_TOOLKIT_SERVICES_REGISTRY_H
#define TF_TOOLKIT_SERVICES_REGISTRY_H

#include <windows.h>

#include "toolkit/base/error.h"

// The predefined key named by the first length characters of text (long or short name, any
// case), or null for anything else.
HKEY reg_root_from_name(const char *text, int length);

// Open the key named by a full path; mode 'r' reads, 'w' writes, anything else gives all access.
// The key out is null on failure, and also (with no error) when the path has no backslash.
[[nodiscard]] ErrorBlock *reg_open_path(const char *path, HKEY *key_out, char mode);
// Create or open the key named by a full path, with all its missing parents. A path without a
// backslash creates nothing and leaves the key out unchanged.
[[nodiscard]] ErrorBlock *reg_create_path(const char *path, HKEY *key_out);
[[nodiscard]] ErrorBlock *reg_create_key(HKEY parent, const char *name, HKEY *key_out);
[[nodiscard]] ErrorBlock *reg_open_key(HKEY parent, const char *name, HKEY *key_out);

[[nodiscard]] ErrorBlock *reg_set_string(HKEY key, const char *name, const char *text);
// Size is the buffer's size in, the bytes stored out. The stored type is not looked at here;
// it comes back through type_out (may be null) for callers that need text.
[[nodiscard]] ErrorBlock *reg_query_value(HKEY key, const char *name, void *buffer,
                                          DWORD *size_inout, DWORD *type_out);

// Enumerate at *index, then advance *index whatever happened; *finished_out is 1 after the last.
// The data size is the buffer's size in and the bytes stored out.
[[nodiscard]] ErrorBlock *reg_enum_key(HKEY key, char *name, DWORD *size_inout, int *finished_out,
                                       DWORD *index);
[[nodiscard]] ErrorBlock *reg_enum_value(HKEY key, char *name, DWORD name_size, DWORD *type_out,
                                         void *data, DWORD *data_size_inout, int *finished_out,
                                         DWORD *index);

// Remove a key that holds no sub-keys, with its values; or one value of a key.
[[nodiscard]] ErrorBlock *registry_delete_key(HKEY parent, const char *name);
[[nodiscard]] ErrorBlock *registry_delete_value(HKEY key, const char *name);

// Close *key if it is open and null it; returns earlier if set, else the close's error.
[[nodiscard]] ErrorBlock *reg_close(HKEY *key, ErrorBlock *earlier);

// Read the value named by a full path whose last component is the value name, as text.
// length_out is the number of bytes stored, terminator included, or 0 (with an empty buffer)
// when nothing could be read.
[[nodiscard]] ErrorBlock *reg_read_path_value(const char *path, char *buffer, int size,
                                              int *length_out);

#endif
