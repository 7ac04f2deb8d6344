// File type tables: the map between the toolkit's numeric file types (0xFFF text, 0xFFD data)
// and name extensions, with a description of each type for file dialogs. Tables are static
// rows linked into a chain whose newest table is searched first. Pure code: no system calls.
#ifndef TF_TOOLKIT_BASE_FILETYPE_H
#define TF_TOOLKIT_BASE_FILETYPE_H

#include <cstdint>

#include "toolkit/base/error.h"

enum {
    FILETYPE_TEXT = 0xFFF,
    FILETYPE_DATA = 0xFFD,
    FILETYPE_DEFAULT = -2,  // a default row: its extension and description stand for any type
    FILETYPE_END = -1,      // ends a table; also "no type" from the lookups
};

struct FileTypeRow {
    int32_t type;
    const char *extension;  // without the dot; null for a row without an extension
    const char *description;
};

struct FileTypeTableLink {
    FileTypeTableLink *next;
    const FileTypeRow *table;
};

// The application's table: text, data, and the default row "dat".
extern const FileTypeRow filetype_application_table[];

// Empties the chain (task start-up, tests).
void filetype_tables_reset(void);
// Links the table in front of the chain through the caller's link.
void filetype_table_register(const FileTypeRow *table, FileTypeTableLink *link);

// The index-th extension of the type (0 the first) copied into text (size bytes), found 1;
// else the extension of the last default row met on the way (or the empty text), found 0.
void filetype_extension(int32_t type, char *text, int size, int index, int *found_out);
void filetype_extension_first(int32_t type, char *text, int size);
// The description of the type, else of the last default row met, else null.
void filetype_description(int32_t type, const char **description_out);
// The same copied into text, or the empty text when there is none.
void filetype_description_copy(int32_t type, char *text, int size);
// The type of the row with the extension (any case) and the type of the last row without an
// extension met on the way; both -1 when there is none. A null extension asks for the latter.
void filetype_from_extension(int32_t *type_out, int32_t *extensionless_out, const char *extension);
// filetype_from_extension with both outputs in one variable.
void filetype_of_extension(int32_t *type_inout, const char *extension);

#endif
