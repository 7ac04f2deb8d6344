// Threads that run tasks side by side, for the filing's pool (filing.h): a queue under a
// critical section and a count of the tasks ended, which the threads and the waiter look at
// in turn.
#ifndef TF_TOOLKIT_SERVICES_POOL_H
#define TF_TOOLKIT_SERVICES_POOL_H

#include <cstdint>

#include "toolkit/base/error.h"
#include "toolkit/base/filing.h"

// The processors the program may run on, at least 1.
int32_t pool_processors(void);
// How many threads of one process do file work side by side to advantage: the processors,
// but 1 under Wine (see pool.cpp).
int32_t pool_threads_to_use(void);
[[nodiscard]] ErrorBlock *pool_start(int32_t threads, FilingPool **pool_out);
void pool_give(FilingPool *pool, FilingTask task, void *context);
void pool_wait(FilingPool *pool, uint32_t milliseconds);
void pool_end(FilingPool *pool);

#endif
