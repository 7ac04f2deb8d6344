// The command line: options that override the stored settings and, with "-quit", one
// unattended Synchronise run.
#ifndef TF_APP_CMDLINE_H
#define TF_APP_CMDLINE_H

#include "app/errors.h"

// Applies argv[1] onwards to the settings and the ignore rules; the last error raised is the
// result and stops the run. With "-quit" (*quit_out set) and no error, runs one Synchronise
// and returns its result.
ErrorBlock *cmdline_parse(int argc, char **argv, bool *quit_out);

#endif
