// The chain of file type tables and its lookups. Every lookup walks the tables newest first,
// each up to its end row, and stops at the first row that answers it; default rows met on the
// way give a fallback that a later default row replaces.
#include "toolkit/base/filetype.h"

#include "toolkit/base/strings.h"

// The data row has no extension of its own, so asking for one falls through to the default row:
// "dat" with found 0. Its description is still found directly.
const FileTypeRow filetype_application_table[] = {
    {FILETYPE_TEXT, "txt", "Text (*.txt)"},
    {FILETYPE_DATA, nullptr, "Data (*.dat)"},
    {FILETYPE_DEFAULT, "dat", "Data (*.dat)"},
    {FILETYPE_END, nullptr, nullptr},
};

namespace {

FileTypeTableLink *table_head;

}  // namespace

void filetype_tables_reset(void)
{
    table_head = nullptr;
}

// The link is the caller's storage and is not copied: it must outlive its place in the chain.
// Registering a link that is still in the chain would close it into a loop, and lookups could then
// run forever.
void filetype_table_register(const FileTypeRow *table, FileTypeTableLink *link)
{
    link->table = table;
    link->next = table_head;
    table_head = link;
}

void filetype_extension(int32_t type, char *text, int size, int index, int *found_out)
{
    strings_copy(text, "", size);
    *found_out = 0;
    for (const FileTypeTableLink *link = table_head; link; link = link->next) {
        for (const FileTypeRow *row = link->table; row->type != FILETYPE_END; row++) {
            if (row->type == type && row->extension) {
                // The count runs on across tables, so a newer table's extensions take the lower
                // indexes. With the application table alone, text at index 0 gives "txt"; index 1
                // runs out of rows and leaves "dat", found 0.
                if (--index < 0) {
                    strings_copy(text, row->extension, size);
                    *found_out = 1;
                    return;
                }
            } else if (row->type == FILETYPE_DEFAULT) {
                strings_copy(text, row->extension, size);
            }
        }
    }
}

void filetype_extension_first(int32_t type, char *text, int size)
{
    int found;
    filetype_extension(type, text, size, 0, &found);
}

void filetype_description(int32_t type, const char **description_out)
{
    *description_out = nullptr;
    for (const FileTypeTableLink *link = table_head; link; link = link->next) {
        for (const FileTypeRow *row = link->table; row->type != FILETYPE_END; row++) {
            // The first row of the type decides, even if its description is null: a fallback met
            // earlier is then dropped.
            if (row->type == type) {
                *description_out = row->description;
                return;
            }
            if (row->type == FILETYPE_DEFAULT)
                *description_out = row->description;
        }
    }
}

void filetype_description_copy(int32_t type, char *text, int size)
{
    const char *description;
    filetype_description(type, &description);
    strings_copy(text, description ? description : "", size);
}

void filetype_from_extension(int32_t *type_out, int32_t *extensionless_out, const char *extension)
{
    *type_out = FILETYPE_END;
    *extensionless_out = FILETYPE_END;
    for (const FileTypeTableLink *link = table_head; link; link = link->next) {
        for (const FileTypeRow *row = link->table; row->type != FILETYPE_END; row++) {
            if (!row->extension) {
                *extensionless_out = row->type;
                // Without an extension to look for, the first such row is the answer; otherwise
                // the search goes on and a later one replaces it.
                if (!extension)
                    return;
            } else if (extension && strings_compare_ci(row->extension, extension) == 0) {
                *type_out = row->type;
                return;
            }
        }
    }
}

// Sharing one variable works because a match is written last and returns at once. With the
// application table, "xyz" leaves 0xFFD from the data row, while "dat" overwrites that with
// FILETYPE_DEFAULT. The value passed in is not read.
void filetype_of_extension(int32_t *type_inout, const char *extension)
{
    filetype_from_extension(type_inout, type_inout, extension);
}
