// The filing of a Preview: a Synchronise that changes nothing. Every read goes to the filing
// it is set up over; every change (a directory made, a copy, a move, a deletion, a record of
// a partial copy) is only noted, and later reads of the run see the noted changes, so that
// the run's walk and actions meet the trees as the Synchronise would have left them by then
// and take the same steps, with the same log lines, in the same order.
#ifndef TF_ENGINE_PREVIEW_H
#define TF_ENGINE_PREVIEW_H

#include "toolkit/base/filing.h"

// Sets up the preview's filing over base, with nothing noted, and returns it; preview_end
// forgets what was noted. One preview runs at a time.
const Filing *preview_begin(const Filing *base);
void preview_end(void);
// The log file, which a Synchronise opens before it looks at the trees: a log not there yet
// is noted as made, so that a log inside a tree is met as the Synchronise meets it.
void preview_note_log(const char *path);

#endif
