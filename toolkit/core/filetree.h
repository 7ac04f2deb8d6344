// Operations on whole paths and trees built on the filing layer: creating every missing
// directory of a path, deleting a file or a directory with everything in it, and copying a
// file. Paths are worked on in 260-byte buffers; a longer one is error 30, never cut.
#ifndef TF_TOOLKIT_CORE_FILETREE_H
#define TF_TOOLKIT_CORE_FILETREE_H

#include "toolkit/core/error.h"

// With include_last false the last component is a file name and is not created.
ErrorBlock *dir_create_path(const char *path, bool include_last);
// A missing object is no error and nothing is deleted.
ErrorBlock *path_delete_tree(const char *path);
// Replaces an existing destination file; the copy keeps the source's modification time.
ErrorBlock *file_copy(const char *source, const char *destination);

#endif
