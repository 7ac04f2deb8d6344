// Shell and COM services: the directory chooser, the save-as dialog, opening files with the
// shell, resolving shortcut files, starting and stopping COM, and the keyboard modifier tests.
// The modal dialogs keep their non-interactive steps in separate functions declared below.
#ifndef TF_TOOLKIT_SERVICES_SHELL_H
#define TF_TOOLKIT_SERVICES_SHELL_H

#include <windows.h>
#include <shtypes.h>

#include "toolkit/base/error.h"

// Keyboard modifiers, as the message queue last saw them.
bool shell_shift_down(void);
bool shell_ctrl_down(void);

// COM: bit 0 of flags selects OleInitialize/OleUninitialize, else CoInitialize/CoUninitialize.
// shell_ole_allow starts nothing: it lets the shell services start COM, with those flags, at their
// first use; shell_ole_stop ends it if it was started. Failures are not reported.
void shell_ole_allow(int flags);
void shell_ole_stop(int flags);

// Apply a verb ("open") to a file through the shell. A request the shell cannot carry out (no
// program for the file's type, no such file) is the system error, naming the file; the shell
// shows no box of its own. Returns once a program it started is ready for input, or after a
// few seconds.
[[nodiscard]] ErrorBlock *shell_execute(HWND window, const char *verb, const char *file,
                                        const char *parameters, const char *directory);

// Put the target path of the shortcut file link into target (size bytes), or leave target
// empty when it cannot be resolved (not a shortcut, broken, or COM not started).
void shell_resolve_link(const char *link, char *target, int size);

// Let the user pick a directory, starting at path (a 260-byte buffer that receives the choice
// and is left unchanged on cancel).
void shell_choose_dir(char *path, const char *title, HWND owner);
// What the chooser does with the item the user chose (null when cancelled): write the item's
// file-system path into path, keeping the display name already there for an item without one,
// and free the item.
void shell_choose_dir_take(char *path, ITEMIDLIST *item);

// Called by shell_save_as_dialog with a copy of the chosen full name and the file type.
typedef ErrorBlock *(*AfterSaveFunction)(const char *name, int file_type);

// Ask for a file name to save under, starting from path (size bytes). Null when the name was
// chosen and the after-save function (may be null) succeeded, and when the user cancelled.
[[nodiscard]] ErrorBlock *shell_save_as_dialog(char *path, int size, int file_type,
                                         AfterSaveFunction after_save, HWND owner);
// The dialog's filter list for a file type: description, zero, "*.ext", zero, zero.
[[nodiscard]] ErrorBlock *shell_save_as_filter(int file_type, char *buffer, int size);
// The dialog's starting point: directory and name, each a FS_PATH_SIZE buffer.
void shell_save_as_split(const char *path, char *directory, char *name);
// Take the name the user chose (null when cancelled): store it in path with the type's
// extension and call the after-save function.
[[nodiscard]] ErrorBlock *shell_save_as_chosen(char *path, int size, const char *chosen, int file_type,
                                         AfterSaveFunction after_save);

#endif
