// Operations on whole paths and trees built on the filing layer: creating every missing
// directory of a path, deleting a file or a directory with everything in it, and copying a
// file. Paths are worked on in FS_PATH_SIZE buffers (the delete walk's has room for one more
// leaf); a path that does not fit is error 30 naming it, never cut.
#ifndef TF_TOOLKIT_SERVICES_FILETREE_H
#define TF_TOOLKIT_SERVICES_FILETREE_H

#include "toolkit/base/error.h"

struct ObjectInfo;
struct Stream;

// With include_last false the last component is a file name and is not created. The path is
// canonicalised first; the raw form takes it literally, as a path inside a tree must be.
[[nodiscard]] ErrorBlock *filetree_create_path(const char *path, bool include_last);
[[nodiscard]] ErrorBlock *filetree_create_path_raw(const char *path, bool include_last);

// Deletes a file, or a directory with everything in it, taking every name literally; a
// missing object is no error. Links are never entered nor deleted, and a directory that
// still holds one stays: each link passed over is written to log (when open) as "ignore:".
// With read_only_too read-only files and directories go as well (a partial copy of a file is
// read-only when the file is).
// An entry whose name the program cannot use exactly (name_lossy, fs_name_forbidden) is left
// where it is, with the directories above it, and given to unusable (when set) with its path
// and information: under that name the system would act on another object or on none. So is
// an object that is neither a file nor a directory (special), which the system cannot read.
// deleting (when set) is told of each object inside the tree, with its path, before it is
// dealt with: its error stops the deletion there, and what is not deleted yet stays.
typedef void (*PathUnusableHandler)(const char *path, const ObjectInfo *info);
typedef ErrorBlock *(*PathDeletingHandler)(const char *path);
[[nodiscard]] ErrorBlock *filetree_delete(const char *path, Stream *log = nullptr,
                                           bool read_only_too = false,
                                           PathUnusableHandler unusable = nullptr,
                                           PathDeletingHandler deleting = nullptr);

// Writes the "ignore:" line of a link that a tree operation passes over, when log is open.
[[nodiscard]] ErrorBlock *filetree_log_ignored(Stream *log, const char *path);

// Copies a file over an existing destination, keeping the source's times and attributes,
// through a partial copy (filetree_copy_partial) that is renamed over the destination only when
// complete. On any failure the partial copy is removed and the destination is as it was.
// Both names are taken literally. A copy stopped by the copy hook (fs_copy_set_hook) returns
// the hook's error unchanged, in this and filetree_copy_new.
[[nodiscard]] ErrorBlock *filetree_copy(const char *source, const char *destination);
// The same with the destination's information at hand: what the caller last read there, or
// nothing when the caller made the destination's directory itself.
[[nodiscard]] ErrorBlock *filetree_copy_over(const char *source, const char *destination,
                                         const ObjectInfo *old);

// The steps of filetree_copy_over. filetree_copy_partial copies source whole to an unused name of
// destination's length in its directory (fs_partial_name, a FS_PATH_SIZE buffer), recorded
// before it is made (partials_add); on failure nothing of it stays. filetree_place_partial
// renames it onto destination, replacing a file there, and drops its record; on failure
// the partial copy goes. filetree_drop_partial takes a partial copy away and drops its record.
// Errors name source and destination, the copy the user asked for.
[[nodiscard]] ErrorBlock *filetree_copy_partial(const char *source, const char *destination,
                                            char *partial);
[[nodiscard]] ErrorBlock *filetree_place_partial(const char *partial, const char *source,
                                             const char *destination);
void filetree_drop_partial(const char *partial);

// Copies a file, keeping its times and attributes, to a name where nothing is, in one call:
// for a directory that this copy made and nothing else looks into yet. On failure what the
// copy wrote is removed (a copy that fails part-way leaves a prefix of the source),
// unless something was there already (fs_error_exists): that is left alone. The error of the
// copy names source and named, the destination as the user knows it.
[[nodiscard]] ErrorBlock *filetree_copy_new(const char *source, const char *destination,
                                        const char *named);

// Deletes the partial copy at path if there is a file there, read-only or not.
[[nodiscard]] ErrorBlock *filetree_delete_partial(const char *path);

#endif
