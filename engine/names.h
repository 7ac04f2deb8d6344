// The name store: leaf names of tree records held apart from the records, in one compacting
// text block addressed by small integer handles, so that records stay fixed-size. Pure code.
#ifndef TF_ENGINE_NAMES_H
#define TF_ENGINE_NAMES_H

#include <cstdint>

#include "toolkit/base/error.h"

struct NameRecord;

// One store of names; every tree store holds its own. A zeroed store is empty and not yet
// set up: names_store_init makes it ready, name_store_release gives its blocks back.
struct NameStore {
    NameRecord *records;  // memory block
    int32_t record_count;
    char *text_block;     // memory block
    int32_t text_used;
    int32_t live_count;
};

// Empties the store and creates handle 0, which holds the empty text and is never freed.
[[nodiscard]] ErrorBlock *names_store_init(NameStore *names);
void name_store_release(NameStore *names);
// A new handle for a zero-filled text of length characters at the end of the text block.
[[nodiscard]] ErrorBlock *names_new(NameStore *names, int32_t length, uint32_t *handle_out);
// A new handle holding a copy of text. The text must not come from names_text: storing may
// move the text block (use names_dup for that).
[[nodiscard]] ErrorBlock *names_store(NameStore *names, const char *text, uint32_t *handle_out);
// The same with the key the name is compared by (the filing's name_key) kept beside it; a
// name stored without one is its own key.
[[nodiscard]] ErrorBlock *names_store_keyed(NameStore *names, const char *text, const char *key,
                                            uint32_t *handle_out);
[[nodiscard]] ErrorBlock *names_dup(NameStore *names, uint32_t handle, uint32_t *handle_out);
// Frees a handle other than 0 and compacts the text block at once. Freeing the newest handle
// first is cheapest: the last record is dropped and no text moves. Unknown, freed and 0
// handles are ignored.
void names_free(NameStore *names, uint32_t handle);
// Valid only until the next operation that stores or frees a name.
char *names_text(const NameStore *names, uint32_t handle);
// The name's comparison key, valid as names_text is.
const char *names_key(const NameStore *names, uint32_t handle);
// Handles in use, handle 0 included.
int32_t names_live_count(const NameStore *names);

#endif
