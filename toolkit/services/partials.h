// The record of partial copies: the full path of every partial copy a run makes (a file
// copied under a temporary name, a directory copied whole under one), kept in the registry
// from just before the copy is created until it is renamed into place or taken away. A run
// killed part-way so leaves its leftovers known to the next run, and no object is ever taken
// for a leftover by its name. One text value a partial copy, named by its path; its data is
// empty while the copy is made and the final path once a complete copy waits only for its
// rename. Without an open record nothing is kept.
#ifndef TF_TOOLKIT_SERVICES_PARTIALS_H
#define TF_TOOLKIT_SERVICES_PARTIALS_H

#include <cstdint>

#include "toolkit/base/error.h"

// Takes the registry key of the record by full path ("HKEY_CURRENT_USER\Software\...\Partials");
// the key is created at the first entry and deleted by partials_close once it holds none.
[[nodiscard]] ErrorBlock *partials_open(const char *key_path);
// Returns earlier if set, else the close's error.
[[nodiscard]] ErrorBlock *partials_close(ErrorBlock *earlier);

// Records path as a partial copy being made; final, when given, as complete and waiting
// for its rename onto final.
[[nodiscard]] ErrorBlock *partials_add(const char *path, const char *final = nullptr);
// Forgets path; one not recorded is no error.
[[nodiscard]] ErrorBlock *partials_drop(const char *path);
// The recorded partial copy at index (from 0) and its final path (empty while incomplete);
// *finished_out is true after the last. Dropping the entry at index moves the next to it.
[[nodiscard]] ErrorBlock *partials_at(uint32_t index, char *path, int path_size, char *final,
                                      int final_size, bool *finished_out);

#endif
