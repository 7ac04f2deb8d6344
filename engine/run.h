// The run driver's entry point and the run state it sets for the comparison and the
// actions: the roots of the current pair, the option flags, the time resolution and the
// log and report streams.
#ifndef TF_ENGINE_RUN_H
#define TF_ENGINE_RUN_H

#include <cstdint>

#include "toolkit/base/error.h"
#include "toolkit/services/stream.h"

typedef uint32_t RunOptions;
enum {
    RUN_NEWER = 1,      // copy newer files from secondary to primary
    RUN_EXTRA = 2,      // copy extra files from secondary to primary
    RUN_OVERWRITE = 4,  // overwrite newer files on the secondary
    RUN_COMPARE = 8,    // report only; make no change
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

// The roots are full paths with path variables and shortcuts resolved, and the log and the
// report name them so. The primary root as given is kept for the ignore rules, which are
// matched against both forms of a path.
struct RunState {
    char primary_root[RUN_PATH_SIZE];
    char primary_given[RUN_PATH_SIZE];
    char secondary_root[RUN_PATH_SIZE];
    char scrap_root[RUN_PATH_SIZE];  // empty: no scrap directory
    bool newer;
    bool extra;
    bool overwrite;
    bool compare;
    int32_t time_resolution;         // centiseconds
    char log_path[RUN_PATH_SIZE];    // the most recent run's log file, resolved like the roots
    Stream *log;                     // open only while a Synchronise pair with logging runs
    Stream *report;                  // open for a whole Compare run
    int32_t report_slot;             // scrap slot of the compare report; 0 until allocated
    int32_t left_alone;              // objects of the current pair left alone (action_leave)
    char partials_key[RUN_PATH_SIZE];  // registry key of the record of partial copies
                                       // (partials.h) that a Synchronise keeps; empty: none
    char first_left_alone[RUN_PATH_SIZE];  // the run's first object left alone; empty: none
    const char *first_left_reason;         // why it was left alone
    bool loss_agreed;                // the run has asked once whether to delete without scrap
};

// Persists from one run to the next until the program ends.
extern RunState run_state;

// How a full path lies against a directory's full path, compared ignoring case and by
// whole components; trailing backslashes do not count.
enum PathNesting {
    PATH_APART,
    PATH_SAME,
    PATH_INSIDE,  // path lies below directory
};
PathNesting run_path_nesting(const char *path, const char *directory);

ErrorBlock *sync_run(const char *primary_list, const char *secondary_list, const char *scrap_list,
                     const char *log_path, RunOptions options, int32_t time_resolution);

#endif
