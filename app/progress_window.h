// The progress window of a run started from the main window, Synchronise or Compare: it shows
// the object being worked on, a bar for the bytes of a large file, the counts so far and the
// elapsed time, and turns Cancel, Escape and its close box into the "Cancelled!" error of the
// engine's next step or note. It appears only once a run has lasted PROGRESS_DELAY_MS: a
// shorter run is over before a person could read it, and making a window costs more than
// such a run. Without the window the engine's hooks return at once.
#ifndef TF_APP_PROGRESS_WINDOW_H
#define TF_APP_PROGRESS_WINDOW_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "toolkit/base/error.h"

enum {
    TEMPLATE_PROGRESS = 257,
    PROGRESS_CANCEL_BUTTON = 1010,  // the Cancel button
    PROGRESS_PATH_ICON = 1023,      // the object being worked on
    PROGRESS_BAR_FRAME = 1024,      // the bar of the current file's bytes: its frame
    PROGRESS_BAR_FILL = 1025,       // and the part done, sized to the bytes written
    PROGRESS_COPIED_ICON = 1026,    // the counts: files copied and their bytes,
    PROGRESS_SCRAPPED_ICON = 1027,  // objects moved to scrap,
    PROGRESS_REMOVED_ICON = 1028,   // removed,
    PROGRESS_LEFT_ICON = 1029,      // left alone,
    PROGRESS_ELAPSED_ICON = 1030,   // and the time since the run started
    // What is shown changes at most this often: a person cannot read faster, and painting
    // it for every small file would slow a run down.
    PROGRESS_SHOW_MS = 100,
    // The loop is given a turn at most this often: a turn asks the window server for a
    // message, which costs as much as a small action. A click or key is still served well
    // within the time a person notices, and the cancel it asks for ends the run at the next
    // step or note (each file, each directory, each buffer of a large file).
    PROGRESS_POLL_MS = 10,
    // From the start of a run to the appearance of its window.
    PROGRESS_DELAY_MS = 250,
};

extern HWND progress_window;

// The window whose runs show progress: disabled while a run goes on, the progress window's
// parent, and given the focus back afterwards. The main window names itself when it opens.
void progress_set_owner(HWND owner);

// Starts the progress of a run: disables the owner, clears the cancel flag and installs
// the engine's hooks; title (a messages token, null for the template's own) is the window's
// title, which tells a Compare or a Preview from a Synchronise. The window itself is
// made by the first hook call after PROGRESS_DELAY_MS, centred over the owner and with
// the focus; if it cannot be made, the user is told (the run goes on without a way to cancel
// it) and no second try is made.
[[nodiscard]] ErrorBlock *progress_window_open(const char *title);
// Deletes the progress window, if it was made, throws away the input given to the program
// while the run went on (so that no click or key of that time acts on the main window
// afterwards) and enables the main window again.
[[nodiscard]] ErrorBlock *progress_window_close(void);
// True between progress_window_open and progress_window_close.
bool progress_window_running(void);
// Asks for the cancel of the run in progress, as Cancel does.
void progress_window_cancel(void);
// The engine's progress hook while a run is in progress: shows the path (or a later one),
// lets the loop deliver one message (at most every PROGRESS_POLL_MS) and returns
// "Cancelled!" once a cancel was asked for.
[[nodiscard]] ErrorBlock *progress_window_show(const char *path);

// A count of bytes as a person reads it: whole bytes, or KB, MB and GB to a tenth.
void progress_window_bytes_text(uint64_t bytes, char *text, size_t size);

#endif
