// Workspaces: named set-ups stored beside the settings, one registry key each. A set-up is
// the three directory lists, the three copy options, the time resolution, the log file with
// logging and append, the auto-increment box and the ignore rules. The settings' own values
// stay the set-up of no workspace; while a workspace is current its set-up is in the settings,
// and the set-up of no workspace waits in memory until the program saves or comes back to it.
#ifndef TF_APP_WORKSPACE_H
#define TF_APP_WORKSPACE_H

#include "toolkit/base/error.h"
#include "toolkit/base/text_units.h"

enum {
    // A registry key name holds at most 255 characters, of any script: its UTF-8 bytes.
    WORKSPACE_NAME_SIZE = text_units_bytes(255),
    WORKSPACE_LIST_MAX = 64,    // the workspaces that the menu lists
};

// The key below which each workspace has its key, a full registry path. Its value "Current"
// names the current workspace, so that the next start opens it again.
extern const char workspace_key[];
// The current workspace's name, empty for none.
extern char workspace_current[WORKSPACE_NAME_SIZE];

// Makes the workspaces the settings' saver and opens the workspace that was current when the
// program last saved (after the settings and the ignore rules are set up). One that cannot be
// opened leaves no workspace current and stays as stored; its error is kept for
// workspace_unopened, since it is no reason for the program not to start.
[[nodiscard]] ErrorBlock *workspace_setup(void);
// The error of the workspace that start-up could not open, until a workspace is opened or
// stored; null when there was none.
[[nodiscard]] ErrorBlock *workspace_unopened(void);

// Whether the name can name a workspace; the error says why not.
[[nodiscard]] ErrorBlock *workspace_check_name(const char *name);
// Whether a workspace of that name is stored (names match ignoring case, as the registry's do).
bool workspace_exists(const char *name);
// The stored workspaces' names, at most WORKSPACE_LIST_MAX, in the registry's order.
[[nodiscard]] ErrorBlock *workspace_list(char names[][WORKSPACE_NAME_SIZE], int *count_out);

// Stores the present set-up under the name, replacing a workspace of that name, and makes it
// current. The set-up of the workspace that was current is stored first.
[[nodiscard]] ErrorBlock *workspace_store(const char *name);
// Whether the stored workspace can be opened: its error names it, or the value that cannot
// be used. Nothing changes.
[[nodiscard]] ErrorBlock *workspace_check(const char *name);
// Opens the stored workspace: its set-up goes into the settings, the auto-increment box and
// the ignore rules, after the present set-up is stored where it belongs. A workspace that
// cannot be opened changes nothing, and so does the current one.
[[nodiscard]] ErrorBlock *workspace_open(const char *name);
// Removes the current workspace's key; the set-up of no workspace comes back.
[[nodiscard]] ErrorBlock *workspace_delete_current(void);
// The settings' saver: the set-up into the current workspace's key, and the set-up of no
// workspace with the current workspace's name into the settings' own key.
[[nodiscard]] ErrorBlock *workspace_save_all(void);

#endif
