// The command line: options that override the stored settings and, with "-quit", one
// unattended Synchronise run, or with "-preview" too its Preview on the standard output.
#ifndef TF_APP_CMDLINE_H
#define TF_APP_CMDLINE_H

#include "app/errors.h"

// The process's exit codes after a "-quit" run, for an unattended caller.
enum {
    QUIT_COMPLETE = 0,     // every pair completed
    QUIT_ERROR = 1,        // the run ended with an error, or the program could not start
    QUIT_INCOMPLETE = 2,   // every pair ran, but some names or objects were left alone
    QUIT_BAD_COMMAND = 3,  // the command line was refused: nothing ran
};

// Checks argv[1] onwards and, when every option can be carried out, applies them to the
// settings and the ignore rules, "-workspace NAME" first (an unknown or damaged workspace is
// a refused line); otherwise the last error raised is the result, and nothing changes. With
// "-quit" (*quit_out set) and no error, runs one Synchronise (or, with "-preview", works it out
// and writes the Preview's report to the standard output) and returns its result, unless a
// stored setting could not be read (settings_store_unread), or, without "-workspace", the workspace
// that was current could not be opened (workspace_unopened): that error is the result and
// nothing runs.
[[nodiscard]] ErrorBlock *cmdline_parse(int argc, char **argv, bool *quit_out);
// The exit code for result, the error that the last cmdline_parse returned.
int cmdline_exit_code(const ErrorBlock *result);

#endif
