// The task's private scrap area: a directory under the temporary directory that hands out
// numbered slots (files or directories) for temporary results, cleared of leftovers of
// earlier instances at start-up and removed whole at close-down.
#ifndef TF_TOOLKIT_SERVICES_SCRAP_H
#define TF_TOOLKIT_SERVICES_SCRAP_H

#include <cstdint>

#include "toolkit/base/error.h"

// Sets up the area named after base_name (kept, not copied: the caller keeps it alive) under
// root, or under the system's temporary directory when root is null, and deletes every
// leftover area of that name ("base" followed by digits). A root of more than 259 characters
// is refused with error 30 and leaves the area unusable; a failed leftover removal is no error.
[[nodiscard]] ErrorBlock *scrap_initialise(const char *base_name, const char *root);
// Hands out the lowest free slot, creating the area and slot directories as needed.
[[nodiscard]] ErrorBlock *scrap_slot_allocate(int32_t *slot_out);
// The slot's path, in a static buffer that the next call overwrites; slot 0 is the area's
// root. The empty text when the area is unusable or the path does not fit 259 characters.
const char *scrap_path(int32_t slot);
// Deletes the whole area with everything in it.
[[nodiscard]] ErrorBlock *scrap_remove_all(void);

// True when directory\name names an existing object; false when not or when it cannot be
// examined.
bool scrap_file_exists_in(const char *directory, const char *name);

#endif
