// The filing layer: names with path variables and shortcuts, catalogue records with file
// types and centisecond time stamps, one shared directory enumeration, whole-file loading
// and bounded path joining. Reaches the system through the checked calls, but for the
// conversions judged by the length they give (full paths, environment variables, code pages).
// Its header needs no system header, so that the engine, which works through it, includes none.
#ifndef TF_TOOLKIT_SERVICES_FS_H
#define TF_TOOLKIT_SERVICES_FS_H

#include <cstdint>

#include "toolkit/base/error.h"

struct _FILETIME;
typedef void *FsHandle;  // an open file: the system's handle

// Buffer sizes, terminator included: a working path (the system's MAX_PATH, so at most 259
// characters), a leaf as the catalogue gives it, and a working path with a leaf after it or
// in its "\\?\" form.
enum {
    FS_PATH_SIZE = 260,
    FS_LEAF_SIZE = 256,
    FS_LONG_PATH_SIZE = FS_PATH_SIZE + FS_LEAF_SIZE,
};

enum {
    OBJECT_NOTHING = 0,
    OBJECT_FILE = 1,
    OBJECT_DIRECTORY = 2,
};

struct ObjectInfo {
    int32_t type;
    uint64_t length;   // the whole file size
    uint32_t load;     // the catalogue words: the file type, and the time stamp's 40 bits
    uint32_t exec;
    uint32_t attributes;
    int32_t file_type;
    char name[FS_LEAF_SIZE];
    bool name_lossy;   // the name in the code page is not the file system's own (an
                       // enumerated name with characters the code page cannot hold)
    int64_t written;   // the last-write time as the file system holds it (a file time)
    bool special;      // an enumerated object that is neither a file nor a directory (a FIFO,
                       // socket or device of a Unix file system under Wine)
};

// File times: 100 ns units since 1 January 1601 UTC, the value of a FILETIME. They order
// every time a file system holds; the centisecond stamps below wrap in their 40 bits of the
// load and exec words in 2248.
enum : int64_t { FS_FILE_TIME_PER_CENTISECOND = 100000 };
int64_t fs_file_time(const _FILETIME *time);
// Time stamps: centiseconds since 1 January 1900 UTC.
int64_t fs_time_from_file_time(int64_t file_time);
int64_t fs_time_from_filetime(const _FILETIME *time);
void fs_filetime_from_time(int64_t centiseconds, _FILETIME *time_out);
int64_t fs_info_time(const ObjectInfo *info);

// Names and paths. A name whose result does not fit the buffer gives EMAXSTRING: it is never
// cut and then used, since a cut name may name another object.
[[nodiscard]] ErrorBlock *fs_canonicalise(const char *name, char *buffer, int size);
// The text an error shows of a name, into shown: braces doubled, which the error's text
// would take for tokens, and a name longer than head + tail + 3 characters cut to its first
// head and last tail characters around "...", so that the rest of the text still fits.
// shown holds fs_shown_size(head, tail) bytes.
constexpr size_t fs_shown_size(size_t head, size_t tail)
{
    return 2 * (head + tail + 3) + 1;
}
void fs_shown_name(const char *name, size_t head, size_t tail, char *shown);
// EMAXSTRING saying that the path is too long for the system, naming it with its middle left
// out when the whole would not fit the text.
[[nodiscard]] ErrorBlock *fs_too_long(const char *name);
// Null when the name fits a working copy (at most 259 characters), else fs_too_long.
[[nodiscard]] ErrorBlock *fs_name_fits(const char *name);
// GetFullPathName; a full path that does not fit the buffer gives EMAXSTRING and the empty text.
[[nodiscard]] ErrorBlock *fs_full_path(const char *name, char *buffer, int size);
[[nodiscard]] ErrorBlock *fs_strcat(char *path, int size, const char *leaf);
[[nodiscard]] ErrorBlock *fs_join(char *buffer, int size, const char *directory, const char *leaf);
const char *fs_leaf(const char *path);
char *fs_leaf(char *path);

// Extensions and file types. The editing operations are bounded by the path's buffer size and
// leave the path unchanged with EMAXSTRING when the result would not fit.
int fs_ext_differs(const char *path, const char *extension);
[[nodiscard]] ErrorBlock *fs_set_ext(char *path, int size, const char *extension);
[[nodiscard]] ErrorBlock *fs_insert_before_ext(char *path, int size, const char *text);
int fs_file_type(const char *path);

// Objects. Every name but those of the raw variants is canonicalised first. The raw variants
// act on the name literally, as the objects inside the synchronised trees must be: a name
// ending in ".lnk" is the shortcut file itself, not its target. Nothing of the name is type
// 0 and no error; a raw name of FS_PATH_SIZE characters or more is fs_too_long, before any call.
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
// whose levels can be opened is taken as it is. The name is taken literally; one of
// FS_PATH_SIZE characters or more, or a result that does not fit the buffer, is fs_too_long.
[[nodiscard]] ErrorBlock *fs_final_path(const char *name, char *buffer, int size);

// Attribute bits of an ObjectInfo, the system's own.
enum {
    FS_ATTRIBUTE_READ_ONLY = 0x1,
    FS_ATTRIBUTE_LINK = 0x400,  // a reparse point: a symbolic link or a junction
};

// The error of a call that found an object where it was to make one (the system's "file
// exists" and "already exists").
bool fs_error_exists(const ErrorBlock *error);

// The quick test for a link, by the attribute alone: enough where only reading through it is at
// stake (a copy reads the target; the comparison does not enter it). Under Wine a Unix link to
// a directory has the attribute, beside the directory bit; a link to a file has not.
inline bool fs_link_attribute(uint32_t attributes)
{
    return (attributes & FS_ATTRIBUTE_LINK) != 0;
}
// The full test: true when the object is a reparse point (a symbolic link or junction; under Wine a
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

// Partial copies: a file, or a directory copied whole, is copied to a temporary name in the
// destination's directory and only then renamed onto the destination. The name of attempt
// (0, 1, ...) is as long as the destination's leaf, so it fits wherever the destination
// does: "~" and the number in digits and letters, or the number alone for a leaf of one
// character, never the leaf itself. The caller creates it only where nothing is, trying the
// next attempt on a clash; false when no name is left for attempt (or the buffer is short).
bool fs_partial_name(char *buffer, int size, const char *destination, uint32_t attempt);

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
// The hook of fs_copy_raw: called between two buffers of a file longer than one buffer, with
// the bytes written so far and the file's length, and once with complete set when a copy
// has succeeded (written is then the whole length; an error then is ignored). An error it
// returns between buffers stops the copy part-way and is the copy's result unchanged; fs_copy_stopped tells it from the copy's own
// failures. The engine's progress counts and the cancel of a large file come through it.
typedef ErrorBlock *(*FsCopyHook)(uint64_t written, uint64_t length, bool complete);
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
typedef ErrorBlock *(*FsVisit)(void *context, const ObjectInfo *info, bool *stop);
[[nodiscard]] ErrorBlock *fs_enum_each(const char *directory, const char *pattern, FsVisit visit,
                                       void *context);
[[nodiscard]] ErrorBlock *fs_enum_each_raw(const char *directory, const char *pattern,
                                           FsVisit visit, void *context);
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
