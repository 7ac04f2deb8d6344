// The copies of the files of a directory copied whole, made side by side by several copiers
// (the threads of the filing's pool) while the run's own thread walks on, creating the
// directories and handing over the files. A directory of many small files so takes a fraction
// of the time one copy after another takes, under Wine as on Windows. Only the copies run on
// the copiers: every log line, note and count stays on the run's thread, in the walk's order.
#ifndef TF_ENGINE_COPIERS_H
#define TF_ENGINE_COPIERS_H

#include <cstdint>

#include "toolkit/base/error.h"

struct Run;

// The most copiers chosen from the threads the filing says are of use: beyond it the file
// system, not the processors, sets the pace.
const int32_t COPIERS_CHOSEN_MOST = 4;

// The longest file handed to a copier, one buffer of the filing's copy: a longer one is copied
// on the run's thread, which shows its progress buffer by buffer and stops it at a cancel
// between two, while the copiers go on with the small ones.
const uint64_t COPIERS_LONGEST = 256 << 10;

// How many copiers the run copies on: run->copiers when it is set, else as many threads as
// the filing says are of use (threads_to_use: one under Wine), at most COPIERS_CHOSEN_MOST.
// With one the copies are made on the run's thread.
int32_t copiers_count(Run *run);

// Hands the copy of source to destination, where nothing is (the filing's copy_new, its error
// naming named), of a file of length bytes, to the next free copier, waiting while all are
// busy, with a note every tenth of a second meanwhile. An error ends the handing over: a
// copy handed over earlier failed, or a note cancelled; every copy handed over has then ended.
[[nodiscard]] ErrorBlock *copiers_give(Run *run, const char *source, const char *destination,
                                       const char *named, uint64_t length);

// A copy that found something in its way (fs_error_exists) has made nothing and is left to
// the caller: after the others have ended, in the order given.
typedef ErrorBlock *(*CopiersInTheWay)(void *context, const char *source, const char *named);

// Waits until every copy handed over has ended, with a note every tenth of a second, then
// gives in_the_way the copies that found something in their way. The result is the error of
// the first copy in the order given that failed, else earlier (the walk's own), else a
// cancel, else the first error of in_the_way. A failed copy takes away what it wrote, and those not yet begun are
// passed over; after a cancel the copies handed over are made all the same (a few small
// files for each copier), so that what the walk handed over before it is done.
[[nodiscard]] ErrorBlock *copiers_finish(Run *run, ErrorBlock *earlier, CopiersInTheWay in_the_way,
                                         void *context);

// Ends the run's copiers, once every copy has ended.
void copiers_end(Run *run);

#endif
