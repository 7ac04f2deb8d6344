// The run driver's entry point and the run record it gives the comparison and the actions:
// the filing, the roots of the current pair, the option flags, the time resolution and the
// log and report streams; and what the engine keeps from one run to the next.
#ifndef TF_ENGINE_RUN_H
#define TF_ENGINE_RUN_H

#include <cstdint>

#include "engine/scan.h"
#include "engine/tree.h"
#include "toolkit/base/error.h"
#include "toolkit/base/filing.h"

typedef uint32_t RunOptions;
enum {
    RUN_NEWER = 1,      // copy newer files from secondary to primary
    RUN_EXTRA = 2,      // copy extra files from secondary to primary
    RUN_OVERWRITE = 4,  // overwrite newer files on the secondary
    RUN_COMPARE = 8,    // report only; make no change
    RUN_SCRAP_HISTORY = 16,  // each run's scrap goes into a folder of its own, named by time
    RUN_APPEND = 32,         // add to the log; without it a run's first block replaces the old log
    RUN_PREVIEW = 64,        // a Synchronise that changes nothing: its steps go to a report
};

enum {
    RUN_PATH_SIZE = 1024,
};

// The result of a Synchronise run that completed every pair but left names alone that it
// cannot use exactly or objects that are not files or directories (each is named in the
// log); a row of the application's error table
// ("{EINCOMPLETE}").
enum {
    ERR_MIRROR_INCOMPLETE = 0x108,
};

// What the engine keeps from one run to the next until the program ends: what the application
// sets for every run, and what the most recent run was given.
struct RunState {
    char partials_key[RUN_PATH_SIZE];  // store of the record of partial copies that a
                                       // Synchronise keeps; empty: none
    int32_t report_slot;               // scrap slot of the compare report; 0 until allocated
    int32_t time_resolution;           // of the most recent run, centiseconds
};
extern RunState run_state;

struct Copiers;  // the copiers of a run (copiers.h)

// The pending error of a stream: the first failure of a report write does not stop the run
// and is returned when the report is closed. Kept as a copy because error blocks are shared.
struct PendingError {
    bool set;
    ErrorBlock error;
};

// One run, a value that the engine's operations are given. The roots of the current pair are
// full paths with path variables and shortcuts resolved, and the log and the report name them
// so. The primary root as given is kept for the ignore rules, which are matched against both
// forms of a path.
struct Run {
    const Filing *filing;            // what the run reaches files through
    char primary_root[RUN_PATH_SIZE];
    char primary_given[RUN_PATH_SIZE];
    char secondary_root[RUN_PATH_SIZE];
    char scrap_root[RUN_PATH_SIZE];  // empty: no scrap directory; with scrap_history the
                                     // pair's folder of this run inside it, made by the
                                     // first move into it
    char scrap_directory[RUN_PATH_SIZE];  // the pair's scrap directory itself, which holds
                                          // the folders of earlier runs too
    bool newer;
    bool extra;
    bool overwrite;
    bool compare;
    bool preview;                    // the run's filing notes changes instead of making them,
                                     // and the log's lines go to the report
    bool scrap_history;
    int32_t time_resolution;         // centiseconds
    char log_path[RUN_PATH_SIZE];    // the run's log file, resolved like the roots; empty: none
    FilingStream *log;               // open only while a Synchronise pair with logging runs;
                                     // a Preview's pairs write into its report
    bool log_append;                 // every block is added to the log as it stands
    bool log_begun;                  // the run has opened its log: later pairs add to it
    FilingStream *report;            // open for a whole Compare or Preview run
    char report_path[RUN_PATH_SIZE];
    PendingError report_error;
    int32_t left_alone;              // objects of the current pair left alone (actions_leave)
    char first_left_alone[RUN_PATH_SIZE];  // the run's first object left alone; empty: none
    const char *first_left_reason;         // why it was left alone
    bool incomplete;                 // a pair's mirror is incomplete: the run's result when
                                     // no pair fails
    bool loss_agreed;                // the run has asked once whether to delete without scrap
    char *chunks;                    // memory block: the two buffers of a content comparison
    int32_t copiers;                 // of the files of a directory copied whole (copiers.h):
                                     // 0 chosen by the filing, 1 one after another
    Copiers *copying;                // the copiers, from the first copy handed to them to the
                                     // run's end; null meanwhile
    TreeStore trees;                 // the secondary trees of the run and their names
    ScanListing listing;             // the entries of the directory scanned last
};

// A fresh run through filing with the options and the time resolution: no roots, no log, no
// report, an empty tree store (run_lists sets it up; a caller that scans by itself sets it
// up with tree_init). run_free gives back its buffers and stores (the streams are closed by
// the run itself).
void run_init(Run *run, const Filing *filing, RunOptions options, int32_t time_resolution);
void run_free(Run *run);

// How a full path lies against a directory's full path, compared ignoring case and by
// whole components; trailing backslashes do not count. With a filing the two compare by their
// keys (name_key), as names do; without one ASCII letters alone ignore case.
enum PathNesting {
    PATH_APART,
    PATH_SAME,
    PATH_INSIDE,  // path lies below directory
};
PathNesting run_path_nesting(const char *path, const char *directory, const Filing *filing = nullptr);

// Writes the "ignore:" line of a link that the run passes over, when the log is open.
[[nodiscard]] ErrorBlock *run_ignored(const Run *run, const char *path);

// The run of the three "|" lists, its log written to log_path (null or empty: none), added to
// the old log with RUN_APPEND and replacing it without, on a run set up with run_init. With
// RUN_PREVIEW the Synchronise is worked out and reported and nothing changes: its log lines,
// in their blocks, go to the report, which ends with the counts and opens as a Compare's. run_sync sets up one through the system's filing and frees it.
[[nodiscard]] ErrorBlock *run_lists(Run *run, const char *primary_list, const char *secondary_list,
                      const char *scrap_list, const char *log_path);
[[nodiscard]] ErrorBlock *run_sync(const char *primary_list, const char *secondary_list, const char *scrap_list,
                     const char *log_path, RunOptions options, int32_t time_resolution);

#endif
