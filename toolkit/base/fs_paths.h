// The filing layer's pure part: its buffer sizes, the catalogue record of an object, the
// attribute bits and error numbers the callers test, and the work on names and paths as text
// (joining, shown names, partial copies' names, names Windows refuses). No system call: the
// engine and the native build use it as the Windows programs do.
#ifndef TF_TOOLKIT_BASE_FS_PATHS_H
#define TF_TOOLKIT_BASE_FS_PATHS_H

#include <cstddef>
#include <cstdint>

#include "toolkit/base/error.h"

// Names are UTF-8 (or the code page's bytes where the system ignores the program's UTF-8).
// The system counts a working path in characters, UTF-16 units (the system's MAX_PATH, so at
// most 259) and a leaf in at most 255 of them; the buffers hold the UTF-8 form of as many,
// each unit taking up to 3 bytes, terminator included: a working path, a leaf, and a working
// path with a leaf after it or in its "\\?\" form.
enum {
    FS_PATH_CHARS = 260,
    FS_LEAF_CHARS = 256,
    FS_PATH_SIZE = 3 * (FS_PATH_CHARS - 1) + 1,
    FS_LEAF_SIZE = 3 * (FS_LEAF_CHARS - 1) + 1,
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
enum : int64_t {
    FS_FILE_TIME_PER_CENTISECOND = 100000,
    FS_FILE_TIME_1900 = 94354848000000000LL,  // 1 January 1900 UTC
};

// Time stamps: centiseconds since 1 January 1900 UTC.
int64_t fs_time_from_file_time(int64_t file_time);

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
// EMAXSTRING saying that the object asked for at name was made under a name cut short.
[[nodiscard]] ErrorBlock *fs_cut_short(const char *name);
// The characters of a name as the system counts them: UTF-16 units of valid UTF-8, else
// (the code page's bytes) one a byte; of a text of length bytes, or a whole name.
size_t fs_text_chars(const char *text, size_t length);
size_t fs_name_chars(const char *name);
bool fs_utf8_valid(const char *text);
// Whether the name fits a working copy: at most 259 characters, in a FS_PATH_SIZE buffer.
bool fs_path_fits(const char *name);
// Null when the name fits a working copy, else fs_too_long.
[[nodiscard]] ErrorBlock *fs_name_fits(const char *name);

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

// Attribute bits of an ObjectInfo, the system's own.
enum {
    FS_ATTRIBUTE_READ_ONLY = 0x1,
    FS_ATTRIBUTE_LINK = 0x400,  // a reparse point: a symbolic link or a junction
};

// The error of a call that found an object where it was to make one (the system's "file
// exists" and "already exists", whose codes are these).
enum {
    FS_ERROR_FILE_EXISTS = 80,
    FS_ERROR_ALREADY_EXISTS = 183,
};
bool fs_error_exists(const ErrorBlock *error);

// The quick test for a link, by the attribute alone: enough where only reading through it is at
// stake (a copy reads the target; the comparison does not enter it). Under Wine a Unix link to
// a directory has the attribute, beside the directory bit; a link to a file has not.
inline bool fs_link_attribute(uint32_t attributes)
{
    return (attributes & FS_ATTRIBUTE_LINK) != 0;
}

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

// The hook of a file copy (fs_copy_raw): called between two buffers of a file longer than one buffer, with
// the bytes written so far and the file's length, and once with complete set when a copy
// has succeeded (written is then the whole length; an error then is ignored). An error it
// returns between buffers stops the copy part-way and is the copy's result unchanged; fs_copy_stopped tells it from the copy's own
// failures. The engine's progress counts and the cancel of a large file come through it.
typedef ErrorBlock *(*FsCopyHook)(uint64_t written, uint64_t length, bool complete);

// Called for each object of an enumerated directory (fs_enum_each); setting *stop ends it.
typedef ErrorBlock *(*FsVisit)(void *context, const ObjectInfo *info, bool *stop);

#endif
