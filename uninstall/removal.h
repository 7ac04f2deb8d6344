// Carrying out the removal: the script's commands on files, directories, directory trees,
// registry entries and shortcuts, the main program's stored settings, and the deferred list
// of the objects that hold the program's own file, which only a later process can remove.
// Every action returns its error, and every caller drops it: the removal goes on regardless.
#ifndef TF_UNINSTALL_REMOVAL_H
#define TF_UNINSTALL_REMOVAL_H

#include <cstddef>

#include "toolkit/base/error.h"
#include "uninstall/script.h"

// The program's own full file name, against which names are tested for deferral.
void removal_set_own_name(const char *name);

// A removal goes in two passes, so that a product that cannot be removed whole keeps what
// removes it: its registry entries (the entry in the list of installed programs among them)
// and the script itself. The objects pass removes every file, directory, tree and shortcut
// except the script; the entries pass, run only once nothing of those is left, deletes the
// registry entries and then the script, each in the script's order.
enum RemovalPass {
    REMOVAL_OBJECTS,
    REMOVAL_ENTRIES,
};

// Reads the script whole (a missing name or a directory does nothing) and carries out the
// pass's lines in order. Returns the error of reading it.
[[nodiscard]] ErrorBlock *removal_run_script(const char *script_name, RemovalPass pass);
// One command with its argument, as a script line gives them.
[[nodiscard]] ErrorBlock *removal_run_command(ScriptCommand command, const char *argument,
                                              size_t length);
// Deletes the main program's settings: every value it stores, then its key and the product's.
void removal_delete_settings(void);
// The registry paths removal_delete_settings deletes, in order, ended by a null.
extern const char *const removal_settings_paths[];

// Each deferred name in double quotes, separated by single spaces, in the order met; each name
// once. Empty when nothing is deferred. removal_forget_deferred empties it.
const char *removal_deferred(void);
void removal_forget_deferred(void);

// The objects that are still there because they could not be removed (an object already gone
// is no failure, nor a directory that still holds what the script does not name), each on a
// line of its own in the order met. Empty when nothing was left. removal_forget_left empties it.
const char *removal_left(void);
void removal_forget_left(void);

#endif
