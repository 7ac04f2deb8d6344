// The filing layer: names with path variables and shortcuts, catalogue records with file
// types and centisecond time stamps, one shared directory enumeration, whole-file loading
// and bounded path joining. Reaches the system through the checked calls, but for the
// conversions judged by the length they give (full paths, environment variables, code pages).
// Its header needs no system header; the engine reaches it only through its own filing table
// (toolkit/base/filing.h), which filing_win32.cpp fills from here.
#ifndef TF_TOOLKIT_SERVICES_FS_H
#define TF_TOOLKIT_SERVICES_FS_H

#include <cstdint>

#include "toolkit/base/error.h"
#include "toolkit/base/fs_paths.h"

struct _FILETIME;
typedef void *FsHandle;  // an open file: the system's handle

int64_t fs_file_time(const _FILETIME *time);
// Time stamps: centiseconds since 1 January 1900 UTC.
int64_t fs_time_from_filetime(const _FILETIME *time);
void fs_filetime_from_time(int64_t centiseconds, _FILETIME *time_out);
int64_t fs_info_time(const ObjectInfo *info);

// Names and paths. A name whose result does not fit the buffer gives EMAXSTRING: it is never
// cut and then used, since a cut name may name another object.
[[nodiscard]] ErrorBlock *fs_canonicalise(const char *name, char *buffer, int size);
// The key a name is compared by ignoring case (the filing's name_key): its UTF-16 form
// upper-cased as the system does for names that are equal ignoring case, each unit written
// as UTF-8 writes a character of its value, so that the keys' byte order is the units' order.
[[nodiscard]] ErrorBlock *fs_name_key(const char *name, char *key, int size);
// The leaf of a wide listing's entry in the code page, into leaf (size bytes); false when the
// name is not exactly the file system's own: a character the code page cannot hold (made
// "?"), invalid UTF-16, U+FFFD standing for bytes of a Unix name that are not UTF-8, or a
// name that does not fit.
bool fs_leaf_from_wide(const wchar_t *wide, char *leaf, int size);
// GetFullPathName; a full path that does not fit the buffer gives EMAXSTRING and the empty text.
[[nodiscard]] ErrorBlock *fs_full_path(const char *name, char *buffer, int size);

// Objects. Every name but those of the raw variants is canonicalised first. The raw variants
// act on the name literally, as the objects inside the synchronised trees must be: a name
// ending in ".lnk" is the shortcut file itself, not its target. Nothing of the name is type
// 0 and no error; a raw name that does not fit a working copy (fs_path_fits) is fs_too_long,
// before any call.
[[nodiscard]] ErrorBlock *fs_object_type_raw(const char *name, int *type_out);
[[nodiscard]] ErrorBlock *fs_object_type(const char *name, int *type_out);
[[nodiscard]] ErrorBlock *fs_read_info_raw(const char *name, ObjectInfo *info_out);
[[nodiscard]] ErrorBlock *fs_read_info(const char *name, ObjectInfo *info_out);
// *created_out (when given) tells whether the directory was made by this call.
[[nodiscard]] ErrorBlock *fs_create_dir_raw(const char *name, bool *created_out = nullptr);
[[nodiscard]] ErrorBlock *fs_create_dir(const char *name);
[[nodiscard]] ErrorBlock *fs_delete_raw(const char *name);
[[nodiscard]] ErrorBlock *fs_delete(const char *name);
[[nodiscard]] ErrorBlock *fs_rename_raw(const char *old_name, const char *new_name);
// Sets the attributes of the object at name, taken literally (0 counts as normal).
[[nodiscard]] ErrorBlock *fs_set_attributes_raw(const char *name, uint32_t attributes);
[[nodiscard]] ErrorBlock *fs_rename(const char *old_name, const char *new_name);

// The directory a full path names, as the system resolves it through links, mapped drives,
// short names and the "\\?\" form, written without that prefix: two names of one directory
// give the same text (compared ignoring case), and a name below it gives a text below that.
// For a name of which nothing exists yet (a directory a run is to make), the resolved path of
// its nearest ancestor that can be opened, with the rest of the name after it; a name none of
// whose levels can be opened is taken as it is. The name is taken literally; one that does
// not fit a working copy, or a result that does not fit the buffer, is fs_too_long.
[[nodiscard]] ErrorBlock *fs_final_path(const char *name, char *buffer, int size);

// The full test: true when the object is a reparse point (a symbolic link or junction; under Wine a
// Unix link to a directory), or when the system resolves the name to another place than its
// directory and leaf (under Wine a Unix link to a file, which has no reparse attribute).
// Deleting, moving or renaming a link acts on its target under Wine, so links are left
// alone. An object that cannot be examined is not taken for a link.
bool fs_is_link(const char *name, uint32_t attributes);

// Null when the object just made at name (open as handle, or found by name when handle is
// null) has the leaf asked for. Under Wine a Unix file system holds 255 bytes
// to a name, and a longer UTF-8 name was made cut to them with success reported: a cut one is
// an error naming the name asked for, and the object is the caller's to take away (its
// look-ups by the whole name find it, cut as it was made).
[[nodiscard]] ErrorBlock *fs_made_whole(const char *name, FsHandle handle);

// Copies a file's data, times and attributes (read-only, hidden, system, archive, not
// indexed) to destination, where nothing is, taking both names literally. Alternate data streams, security descriptors, compression and
// encryption are not copied: the new file has those of its directory. A failure is
// "(CopyFile) (code) (source destination)" with the code of the step that failed (112 for a
// full disk, 32 for a source another program holds, 33 for a locked range of it); what was
// written by then stays at destination, and an existing destination is refused before
// anything is written (ERROR_FILE_EXISTS). A read-only copy is read-only only once complete.
// The callers check the names' lengths (fs_name_fits). *created_out (when given) tells
// whether the copy made the destination file, which is then the caller's to remove.
[[nodiscard]] ErrorBlock *fs_copy_raw(const char *source, const char *destination,
                                      bool *created_out = nullptr);
// The copy's buffer: the data goes in reads and writes of this many bytes.
enum { FS_COPY_BUFFER_SIZE = 256 << 10 };
// Returns the previous hook; null removes it.
FsCopyHook fs_copy_set_hook(FsCopyHook hook);
// True when the hook's error ended the last fs_copy_raw.
bool fs_copy_stopped(void);

// Open files.
[[nodiscard]] ErrorBlock *fs_open_raw(const char *name, char mode, FsHandle *handle_out);
[[nodiscard]] ErrorBlock *fs_open(const char *name, char mode, FsHandle *handle_out);
[[nodiscard]] ErrorBlock *fs_close(FsHandle handle, ErrorBlock *earlier);
// fs_read reads all of count bytes, ERR_READ at the end of the file before them; fs_read_some
// reads what one call gives, fewer than count only at the end of a disk file.
[[nodiscard]] ErrorBlock *fs_read(FsHandle handle, void *buffer, uint32_t count);
[[nodiscard]] ErrorBlock *fs_read_some(FsHandle handle, void *buffer, uint32_t count,
                                       uint32_t *got_out);
[[nodiscard]] ErrorBlock *fs_write(FsHandle handle, const void *data, uint32_t count);
[[nodiscard]] ErrorBlock *fs_write_some(FsHandle handle, const void *data, uint32_t count,
                                        uint32_t *written_out);
[[nodiscard]] ErrorBlock *fs_seek(FsHandle handle, uint32_t position);

// Whole files.
[[nodiscard]] ErrorBlock *fs_load(const char *name, void *buffer);
[[nodiscard]] ErrorBlock *fs_load_alloc(const char *name, char **block_out, uint32_t *length_out);

// Directory enumeration. fs_enum_each calls visit for each object of directory that matches
// pattern ("*.*" for all; "." and ".." are left out) in a fresh enumeration: one the caller
// has open is saved and restored around it, so visit may enumerate too. It stops at the
// first error of the enumeration or of visit, or when visit sets *stop, and always closes the
// enumeration, whose error is the result when nothing failed before. The raw variant takes
// directory literally, the other canonicalises it first.
[[nodiscard]] ErrorBlock *fs_enum_each(const char *directory, const char *pattern, FsVisit visit, void *context);
[[nodiscard]] ErrorBlock *fs_enum_each_raw(const char *directory, const char *pattern, FsVisit visit,
                             void *context);
// The steps fs_enum_each makes, one at a time through a shared search handle. The names are
// read as the file system holds them and given in the program's code page; a name that the
// code page cannot hold exactly comes with name_lossy set (its lost characters read "?").
void fs_enum_begin(void);
FsHandle fs_enum_save(void);
void fs_enum_restore(FsHandle handle);
[[nodiscard]] ErrorBlock *fs_enum_end(void);
[[nodiscard]] ErrorBlock *fs_enum_next(const char *directory, ObjectInfo *info_out,
                                       const char *pattern, int *finished_out);
// The same with the directory taken literally.
[[nodiscard]] ErrorBlock *fs_enum_next_raw(const char *directory, ObjectInfo *info_out,
                                           const char *pattern, int *finished_out);

#endif
