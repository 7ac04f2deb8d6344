// The filing layer: names with path variables and shortcuts, catalogue records with file
// types and centisecond time stamps, one shared directory enumeration, whole-file loading
// and bounded path joining. Reaches the system only through the checked calls.
#ifndef TF_TOOLKIT_SYSTEM_FS_H
#define TF_TOOLKIT_SYSTEM_FS_H

#include <windows.h>

#include <cstdint>

#include "toolkit/core/error.h"

enum {
    OBJECT_NOTHING = 0,
    OBJECT_FILE = 1,
    OBJECT_DIRECTORY = 2,
};

struct ObjectInfo {
    int32_t type;
    uint32_t length;
    uint32_t load;
    uint32_t exec;
    uint32_t attributes;
    int32_t file_type;
    char name[256];
};

// Time stamps: centiseconds since 1 January 1900 UTC.
int64_t fs_time_from_filetime(const FILETIME *time);
void fs_filetime_from_time(int64_t centiseconds, FILETIME *time_out);
int64_t fs_info_time(const ObjectInfo *info);

// Names and paths. A name whose result does not fit the buffer gives EMAXSTRING: it is never
// cut and then used, since a cut name may name another object.
ErrorBlock *fs_canonicalise(const char *name, char *buffer, int size);
// GetFullPathName; a full path that does not fit the buffer gives EMAXSTRING and the empty text.
ErrorBlock *fs_full_path(const char *name, char *buffer, int size);
ErrorBlock *fs_strcat(char *path, int size, const char *leaf);
ErrorBlock *fs_join(char *buffer, int size, const char *directory, const char *leaf);
const char *fs_leaf(const char *path);
char *fs_leaf(char *path);

// Extensions and file types. The editing operations are bounded by the path's buffer size and
// leave the path unchanged with EMAXSTRING when the result would not fit.
int fs_ext_differs(const char *path, const char *extension);
ErrorBlock *fs_set_ext(char *path, int size, const char *extension);
ErrorBlock *fs_insert_before_ext(char *path, int size, const char *text);
int fs_file_type(const char *path);

// Objects. Every name but those of the raw variants is canonicalised first. Nothing of the
// name is type 0 and no error; a raw name too long for the system call is that call's error.
ErrorBlock *fs_object_type_raw(const char *name, int *type_out);
ErrorBlock *fs_object_type(const char *name, int *type_out);
ErrorBlock *fs_read_info_raw(const char *name, ObjectInfo *info_out);
ErrorBlock *fs_read_info(const char *name, ObjectInfo *info_out);
ErrorBlock *fs_create_dir(const char *name);
ErrorBlock *fs_delete(const char *name);
ErrorBlock *fs_rename(const char *old_name, const char *new_name);

// Open files.
ErrorBlock *fs_open(const char *name, char mode, HANDLE *handle_out);
ErrorBlock *fs_close(HANDLE handle, ErrorBlock *earlier);
ErrorBlock *fs_read(HANDLE handle, void *buffer, uint32_t count);
ErrorBlock *fs_write(HANDLE handle, const void *data, uint32_t count);
ErrorBlock *fs_write_some(HANDLE handle, const void *data, uint32_t count, uint32_t *written_out);
ErrorBlock *fs_seek(HANDLE handle, uint32_t position);

// Whole files.
ErrorBlock *fs_load(const char *name, void *buffer);
ErrorBlock *fs_load_alloc(const char *name, char **block_out, uint32_t *length_out);

// Directory enumeration, one at a time through a shared search handle.
void fs_enum_begin(void);
HANDLE fs_enum_save(void);
void fs_enum_restore(HANDLE handle);
ErrorBlock *fs_enum_end(void);
ErrorBlock *fs_enum_next(const char *directory, ObjectInfo *info_out, const char *pattern, int *finished_out);

#endif
