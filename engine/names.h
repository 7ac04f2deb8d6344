// The name store: leaf names of tree records held apart from the records, in one compacting
// text block addressed by small integer handles, so that records stay fixed-size. Pure code.
#ifndef TF_ENGINE_NAMES_H
#define TF_ENGINE_NAMES_H

#include <cstdint>

#include "toolkit/base/error.h"

// Empties the store and creates handle 0, which holds the empty text and is never freed.
ErrorBlock *name_store_init(void);
// A new handle for a zero-filled text of length characters at the end of the text block.
ErrorBlock *name_new(int32_t length, uint32_t *handle_out);
// A new handle holding a copy of text. The text must not come from name_text: storing may
// move the text block (use name_dup for that).
ErrorBlock *name_store(const char *text, uint32_t *handle_out);
ErrorBlock *name_dup(uint32_t handle, uint32_t *handle_out);
// Frees a handle other than 0 and compacts the text block at once. Freeing the newest handle
// first is cheapest: the last record is dropped and no text moves. Unknown, freed and 0
// handles are ignored.
void name_free(uint32_t handle);
// Valid only until the next operation that stores or frees a name.
char *name_text(uint32_t handle);
// Handles in use, handle 0 included.
int32_t name_live_count(void);

#endif
