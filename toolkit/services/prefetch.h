// The prefetching filing: the system's filing, whose enumerate is served from listings that
// worker processes of the program fetched ahead of the walk. The directories to fetch come
// from the listings themselves, in the order a pre-order walk of both trees of a pair asks
// for them, a bounded number ahead; what the run changes through the table under a path
// drops every listing fetched of it, above it or below it, so a listing is never served
// stale and a directory the run changed is listed afresh.
#ifndef TF_TOOLKIT_SERVICES_PREFETCH_H
#define TF_TOOLKIT_SERVICES_PREFETCH_H

#include "toolkit/base/filing.h"

enum {
    PREFETCH_WORKERS_MOST = 32,
};

// The number of workers for the processors this machine has (GetSystemInfo), at most 8,
// beyond which the system's server that every listing goes through under Wine gives no more
// (measured: 16 walked no faster than 8); 1 on one processor, which is the single walk.
int prefetch_workers_default(void);

// The program the workers are processes of, started with lister_switch; until it is set (in
// a test program, say) there are no workers.
void prefetch_set_program(const char *program);

// The filing that serves from that many workers, over base. They are started in a job that
// ends them when this process ends, one after the other while the walk goes on, once the run
// has listed 250 directories (a small tree is walked alone). With fewer than two, or
// no program set, the filing is base itself: the single walk. prefetch_end ends every worker
// at once and takes back the filing.
const Filing *prefetch_begin(const Filing *base, int workers);
void prefetch_end(void);

#endif
