// Directory scanning: reads one directory through the filing layer and turns its entries
// into TreeEntry records sorted by their names' keys (the filing's name_key), either as children of a directory of
// the secondary tree or as the list of a directory's primary counterpart.
#ifndef TF_ENGINE_SCAN_H
#define TF_ENGINE_SCAN_H

#include <cstdint>

#include "engine/tree.h"
#include "toolkit/base/error.h"

struct Run;

// Raised by scan_primary_not_empty; a row of the application's error table ("{EEMPTY}").
enum {
    ERR_PRIMARY_EMPTY = 0x107,
};

// One entry of a directory as enumerated, its leaf name and the name's key held in the
// listing's text block.
struct ScanItem {
    int32_t text;    // offset of the name
    int32_t key;     // offset of its key
    uint32_t flags;  // the ENTRY_UNUSABLE marks of the name
    int32_t type;    // OBJECT_FILE or OBJECT_DIRECTORY
    uint32_t attributes;
    uint64_t length;
    int64_t written;  // the file time of the last write
};

// A directory's entries from one enumeration, sorted by their keys. A zeroed listing
// is empty; its blocks grow as needed. A run keeps one for its scans, which never overlap:
// its blocks are kept from one scan to the next, so a directory no larger than one read
// before takes no memory from the heap.
struct ScanListing {
    ScanItem *items;  // memory block
    int32_t count;
    char *texts;      // memory block
    long text_used;
};

// Reads the directory at path (taken literally) into listing, from its start, with the
// marks of names that cannot be used exactly: the listing a copy of a whole directory works
// from, which needs to know every name of a directory before it acts on one. An enumeration
// the caller has open is kept.
[[nodiscard]] ErrorBlock *scan_listing(const Run *run, const char *path, ScanListing *listing);
void scan_listing_free(ScanListing *listing);

// Makes room for one zeroed record at index in the caller's table (context) and returns its
// address (valid until the next add) in record_out.
typedef ErrorBlock *(*ScanAdd)(void *context, int32_t index, TreeEntry **record_out);

// Reads the directory at the relative path of dir of root under base (base alone for dir -1)
// and adds its entries, sorted by name and with the ENTRY_UNUSABLE marks of names that cannot
// be used exactly, from *position on; *position returns one past the last record added.
// Records added before a failure stay. A caller that holds dir's relative path passes it as
// known, which spares the lookup (tree_rel_path) and reads the same directory.
[[nodiscard]] ErrorBlock *scan_entries(Run *run, const char *base, int32_t root, int32_t dir, int32_t *position,
                         ScanAdd add, void *context, const char *known = nullptr);
// Fills directory dir (-1: the top level) of the secondary tree with its children. On
// failure dir is left unscanned, with no children in the tree.
[[nodiscard]] ErrorBlock *scan_directory(Run *run, int32_t root, int32_t dir, const char *known = nullptr);
// Takes a free root for path (not copied: it must outlive the root) and scans its top
// level. *root_out is the root even when the scan fails (-1 when no root could be taken),
// so that the caller can free it.
[[nodiscard]] ErrorBlock *scan_root(Run *run, const char *path, int32_t *root_out);

// The sorted list of the entries of the directory at dir's relative path under the primary
// root of the current pair (run). *list and *count start empty. The caller owns the list
// and drops it with scan_list_free.
[[nodiscard]] ErrorBlock *scan_counterpart(Run *run, int32_t root, int32_t dir, TreeEntry **list, int32_t *count,
                             const char *known = nullptr);
// Frees the names of a counterpart list (newest first) and the list block.
void scan_list_free(Run *run, TreeEntry **list, int32_t *count);
// ERR_PRIMARY_EMPTY when the primary root of the current pair holds nothing but "." and
// ".."; the enumeration's own error when it cannot be read.
[[nodiscard]] ErrorBlock *scan_primary_not_empty(const Run *run);

#endif
