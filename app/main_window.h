// The main window: the three directory fields with their browse icons and View buttons, the
// three copy options, Compare and Synchronise, the menu "Main", and the directories dropped
// from the shell on the fields.
#ifndef TF_APP_MAIN_WINDOW_H
#define TF_APP_MAIN_WINDOW_H

#include <windows.h>

#include <cstdint>

#include "toolkit/base/error.h"

enum {
    TEMPLATE_MAIN = 256,
    MAIN_PRIMARY = 1000,    // the three directory fields
    MAIN_SECONDARY = 1001,
    MAIN_SCRAP = 1002,
    MAIN_NEWER = 1004,      // the option boxes
    MAIN_EXTRA = 1005,
    MAIN_OVERWRITE = 1011,
    MAIN_SYNCHRONISE = 1008,
    MAIN_COMPARE = 1012,
    MAIN_ESCAPE = 1010,     // what Escape counts as a click on: nothing
    MAIN_STATUS = 1030,     // the line that tells how the last run went
    MENU_MAIN = 1,
};

extern HWND main_window;

[[nodiscard]] ErrorBlock *main_window_open(void);
// Puts the three fields into their settings, before every save that the window or the
// close-down asks for. A field too long for its setting is not put and gives the error, so
// that a run never starts on a cut path.
[[nodiscard]] ErrorBlock *main_window_take_fields(void);

// The text a drop gives a field that holds current: the dropped path, cut to its folder with
// cut_to_folder, after current and a "|" with append. Refused when it would not fit the
// field's setting; label names the field in the error.
[[nodiscard]] ErrorBlock *main_window_drop_text(const char *current, const char *path,
                                                bool cut_to_folder, bool append, const char *label,
                                                char *text, int size);

// The runs as the buttons, the Return key and the File menu start them: the settings are
// saved first, and a failed save stops the run, as does a stored setting that could not be
// read and has not been set since. Both run through the progress window, with the main
// window disabled; closing the main window meanwhile (its close box, File / Exit, the end of
// the session) cancels the run and closes it when the run has ended.
[[nodiscard]] ErrorBlock *main_window_run_synchronise(void);
[[nodiscard]] ErrorBlock *main_window_run_compare(void);
// The Preview of File / Preview: what a Synchronise would do, reported as a Compare is and
// counted on the status line. A mirror that would be incomplete is told there, not in a box.
[[nodiscard]] ErrorBlock *main_window_run_preview(void);

// The runs the window starts.
enum MainRun {
    MAIN_RUN_SYNCHRONISE,
    MAIN_RUN_COMPARE,
    MAIN_RUN_PREVIEW,
};

// The status line's text after a run: what a Synchronise did (or a Preview would do) and how
// long it took, or how it ended (result: the run's error, null when it completed).
struct ProgressCounts;
void main_window_status_text(char *text, int size, MainRun run, const ProgressCounts *counts,
                             const ErrorBlock *result, uint32_t milliseconds);

// The menu table's selection function for menu 1, and the function called as one of its
// menus opens (it lists the workspaces in the Workspace menu).
[[nodiscard]] ErrorBlock *main_window_menu_select(const int32_t *path, HWND window);
[[nodiscard]] ErrorBlock *main_window_menu_opening(const int32_t *path, HMENU menu, HWND window);

#endif
