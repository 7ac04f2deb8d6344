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
    bool name_lossy;  // the name in the code page is not the file system's own (an
                      // enumerated name with characters the code page cannot hold)
};

// Time stamps: centiseconds since 1 January 1900 UTC.
int64_t fs_time_from_filetime(const FILETIME *time);
void fs_filetime_from_time(int64_t centiseconds, FILETIME *time_out);
int64_t fs_info_time(const ObjectInfo *info);

// Names and paths. A name whose result does not fit the buffer gives EMAXSTRING: it is never
// cut and then used, since a cut name may name another object.
ErrorBlock *fs_canonicalise(const char *name, char *buffer, int size);
// EMAXSTRING naming the path, with its middle left out when the whole would not fit the text.
ErrorBlock *fs_too_long(const char *name);
// Null when the name fits a MAX_PATH working copy (at most 259 characters), else fs_too_long.
ErrorBlock *fs_name_fits(const char *name);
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

// Objects. Every name but those of the raw variants is canonicalised first. The raw variants
// act on the name literally, as the objects inside the synchronised trees must be: a name
// ending in ".lnk" is the shortcut file itself, not its target. Nothing of the name is type
// 0 and no error; a raw name of MAX_PATH characters or more is fs_too_long, before any call.
ErrorBlock *fs_object_type_raw(const char *name, int *type_out);
ErrorBlock *fs_object_type(const char *name, int *type_out);
ErrorBlock *fs_read_info_raw(const char *name, ObjectInfo *info_out);
ErrorBlock *fs_read_info(const char *name, ObjectInfo *info_out);
// *created_out (when given) tells whether the directory was made by this call.
ErrorBlock *fs_create_dir_raw(const char *name, bool *created_out = nullptr);
ErrorBlock *fs_create_dir(const char *name);
ErrorBlock *fs_delete_raw(const char *name);
ErrorBlock *fs_delete(const char *name);
ErrorBlock *fs_rename_raw(const char *old_name, const char *new_name);
// Sets the attributes of the object at name, taken literally (0 counts as normal).
ErrorBlock *fs_set_attributes_raw(const char *name, uint32_t attributes);
ErrorBlock *fs_rename(const char *old_name, const char *new_name);

// Links: true when the object is a reparse point (a symbolic link or junction; under Wine a
// Unix link to a directory), or when the system resolves the name to another place than its
// directory and leaf (under Wine a Unix link to a file, which has no reparse attribute).
// Deleting, moving or renaming a link acts on its target under Wine, so links are left
// alone. An object that cannot be examined is not taken for a link.
bool fs_is_link(const char *name, uint32_t attributes);

// True when Windows does not allow a leaf as a name: it holds a control character or one of
// < > : " / \ | ? *, ends in a full stop or a space (which Windows drops from names), or is
// a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any extension). The
// system would take such a name for another object, a stream, a pattern or a device.
// Another system's share (a Linux file system under Wine) can hold such names.
bool fs_name_forbidden(const char *leaf);

// Partial copies: a file, or a directory copied whole, is copied to a temporary of a
// distinctive name in the destination's directory, "~tf-" and the destination's leaf (cut to
// fit) and ".tf-partial", and only then renamed onto the destination. A leftover one is an
// interrupted copy, never user data.
ErrorBlock *fs_partial_name(char *buffer, int size, const char *destination);
bool fs_is_partial_name(const char *leaf);

// Open files.
ErrorBlock *fs_open_raw(const char *name, char mode, HANDLE *handle_out);
ErrorBlock *fs_open(const char *name, char mode, HANDLE *handle_out);
ErrorBlock *fs_close(HANDLE handle, ErrorBlock *earlier);
ErrorBlock *fs_read(HANDLE handle, void *buffer, uint32_t count);
ErrorBlock *fs_write(HANDLE handle, const void *data, uint32_t count);
ErrorBlock *fs_write_some(HANDLE handle, const void *data, uint32_t count, uint32_t *written_out);
ErrorBlock *fs_seek(HANDLE handle, uint32_t position);

// Whole files.
ErrorBlock *fs_load(const char *name, void *buffer);
ErrorBlock *fs_load_alloc(const char *name, char **block_out, uint32_t *length_out);

// Directory enumeration, one at a time through a shared search handle. The names are read
// as the file system holds them and given in the program's code page; a name that the code
// page cannot hold exactly comes with name_lossy set (its lost characters read "?").
void fs_enum_begin(void);
HANDLE fs_enum_save(void);
void fs_enum_restore(HANDLE handle);
ErrorBlock *fs_enum_end(void);
ErrorBlock *fs_enum_next(const char *directory, ObjectInfo *info_out, const char *pattern, int *finished_out);
// The same with the directory taken literally.
ErrorBlock *fs_enum_next_raw(const char *directory, ObjectInfo *info_out, const char *pattern,
                             int *finished_out);

#endif
