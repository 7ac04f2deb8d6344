// The engine's hooks into the application, which installs them; the engine itself knows no
// window. The progress hook is called by the actions before each copy or removal: the user
// interface installs its handler while a progress window is open, and without one the step
// returns at once, so the engine runs the same from the command line. The note hook is
// called during the long stretches between two steps (each file of a directory copied
// whole, each directory compared, and between two buffers of a large file), so that the
// window stays up to date and a cancel ends the run there too. The counts of a run are kept
// here for the window to show. The report hook opens the compare report when a Compare run
// ends: the application installs the system's viewer for text files, and without one the
// report stays closed for whoever reads it. The loss hook is asked once in a run, before the
// first overwrite or deletion of a pair that has no scrap directory: the window asks the
// user, and without a hook (the command line) the run goes on as it was told.
#ifndef TF_ENGINE_PROGRESS_H
#define TF_ENGINE_PROGRESS_H

#include <cstdint>

#include "toolkit/base/error.h"

struct Filing;

typedef ErrorBlock *(*ProgressHandler)(const char *path);
typedef ErrorBlock *(*ProgressNoter)(const char *path);
typedef ErrorBlock *(*ReportOpener)(const char *path);
typedef ErrorBlock *(*LossAsker)(void);

// Returns the previous handler; null removes it.
ProgressHandler progress_set_handler(ProgressHandler handler);
// Null, or the cancel error when the user has asked to cancel.
[[nodiscard]] ErrorBlock *progress_step(const char *path);

// Returns the previous noter; null removes it.
ProgressNoter progress_set_noter(ProgressNoter noter);
// True while a noter is installed: a caller builds the path it would note only then.
bool progress_noting(void);
// Tells the noter that the work has reached path (null: it goes on with the same object,
// as between two buffers of a file). Null, or the cancel error: the work stops there, and a
// file being copied is taken away again, so that no file is left half written.
[[nodiscard]] ErrorBlock *progress_note(const char *path);
// The items a loop over one directory's entries (its listing, its merge) handles between two
// notes: often enough that a directory of a hundred thousand entries ends at once on a
// cancel, seldom enough to cost nothing; a power of two, tested with a mask.
const int32_t PROGRESS_NOTE_EVERY = 256;
// How many notes so far have stopped the work: a caller that compares the figure before and
// after a stretch of work knows whether a cancel ended it.
uint32_t progress_note_stops(void);

// What a run has done so far, from its start; run_sync clears the counts.
struct ProgressCounts {
    uint32_t copied;      // files copied whole
    uint32_t scrapped;    // objects moved into the scrap directory
    uint32_t removed;     // objects deleted
    uint32_t left_alone;  // objects left alone (actions_leave)
    uint64_t bytes;       // of the files copied whole and of the one being copied
    uint64_t file_done;   // of the file being copied, while it is longer than one buffer
    uint64_t file_length;
};
extern ProgressCounts progress_counts;
// Clears the counts and installs the file copy's hook of filing, which counts and notes each
// buffer, for the length of a run; progress_run_end removes it (nothing without a run begun).
void progress_run_begin(const Filing *filing);
void progress_run_end(void);
// Counts a file of length bytes copied whole by a copier of the run (copiers.h), whose
// thread has no hook of the run's: the run's own thread counts it once the copy has ended.
void progress_count_copy(uint64_t length);

// Returns the previous opener; null removes it.
ReportOpener progress_set_opener(ReportOpener opener);
// Opens the report file at path with the installed opener; null without one.
[[nodiscard]] ErrorBlock *progress_open_report(const char *path);

// Returns the previous asker; null removes it.
LossAsker progress_set_asker(LossAsker asker);
// Null when the run may delete without scrap, or the error that ends it; null without an
// asker.
[[nodiscard]] ErrorBlock *progress_ask_loss(void);

#endif
