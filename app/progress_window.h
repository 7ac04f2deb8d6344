// The progress window of a Synchronise run started from the main window: it shows the path
// being worked on and turns Cancel, Escape and its close box into the "Cancelled!" error of
// the next action. It appears only once a run has lasted PROGRESS_DELAY_MS: a shorter run is
// over before a person could read it, and making a window costs more than such a run. Without
// the window the engine's progress hook returns at once.
#ifndef TF_APP_PROGRESS_WINDOW_H
#define TF_APP_PROGRESS_WINDOW_H

#include <windows.h>

#include "toolkit/core/error.h"

enum {
    TEMPLATE_PROGRESS = 257,
    PROGRESS_CANCEL_BUTTON = 1010,  // the Cancel button
    PROGRESS_PATH_ICON = 1023,    // the icon that shows the current path
    // The path shown changes at most this often: a person cannot read faster, and painting
    // it for every small file would slow a run down.
    PROGRESS_SHOW_MS = 100,
    // The loop is given a turn at most this often: a turn asks the window server for a
    // message, which costs as much as a small action. A click or key is still served well
    // within the time a person notices, and the cancel it asks for ends the action after.
    PROGRESS_POLL_MS = 10,
    // From the start of a run to the appearance of its window.
    PROGRESS_DELAY_MS = 250,
};

extern HWND progress_window;

// Starts the progress of a run: disables the main window, clears the cancel flag and installs
// the engine's hooks. The window itself is made by the first hook call after
// PROGRESS_DELAY_MS, centred over the main window and with the focus; if it cannot be made,
// the user is told (the run goes on without a way to cancel it) and no second try is made.
ErrorBlock *progress_open(void);
// Enables the main window again and deletes the progress window, if it was made.
ErrorBlock *progress_close(void);
// The engine's progress hook while a run is in progress: shows the path (or a later one),
// lets the loop deliver one message (at most every PROGRESS_POLL_MS) and returns
// "Cancelled!" once a cancel was asked for.
ErrorBlock *progress_show(const char *path);

#endif
