// The pool's threads take the queue's tasks in turn under a critical section, and a thread
// that finds the queue empty yields, then sleeps a millisecond at a time; the waiter does the
// same on the count of tasks ended. No waitable object is used: under Wine every wait on one
// and every signal of one is a call to the server process, which every file call of the
// program goes through too, and a small file's copy is only a few such calls. A critical
// section, a yield and a sleep stay inside the process.
#include "toolkit/services/pool.h"

#include "toolkit/base/memory.h"
#include "toolkit/services/syscalls.h"

struct FilingPool {
    CRITICAL_SECTION lock;
    struct {
        FilingTask task;
        void *context;
    } queue[FILING_POOL_QUEUE];
    int32_t head;
    int32_t count;
    bool closing;
    volatile LONG finished;  // tasks ended
    LONG waited;             // of them, those the last wait saw
    HANDLE threads[FILING_POOL_THREADS];
    int32_t thread_count;
};

namespace {

// The yields before an idle thread or a waiter sleeps, a millisecond at a time: a task queued
// or ended within a few scheduler turns is taken at once. A thread idle for a second, as
// through a long walk with nothing to copy, sleeps longer, so that it costs nothing.
const int YIELDS = 50;
const int SHORT_SLEEPS = 1000;
const DWORD LONG_SLEEP = 20;

// One turn of a thread with nothing to do.
void idle(int *turns)
{
    ++*turns;
    if (*turns < YIELDS)
        SwitchToThread();
    else
        Sleep(*turns < YIELDS + SHORT_SLEEPS ? 1 : LONG_SLEEP);
}

DWORD WINAPI serve(void *parameter)
{
    auto *pool = static_cast<FilingPool *>(parameter);
    for (int turns = 0;;) {
        EnterCriticalSection(&pool->lock);
        if (pool->count == 0) {
            bool closing = pool->closing;
            LeaveCriticalSection(&pool->lock);
            if (closing)
                return 0;
            idle(&turns);
            continue;
        }
        FilingTask task = pool->queue[pool->head].task;
        void *context = pool->queue[pool->head].context;
        pool->head = (pool->head + 1) % FILING_POOL_QUEUE;
        pool->count--;
        LeaveCriticalSection(&pool->lock);
        task(context);
        InterlockedIncrement(&pool->finished);
        turns = 0;
    }
}

}  // namespace

int32_t pool_processors(void)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int32_t>(info.dwNumberOfProcessors) : 1;
}

// Under Wine the threads of one process slow each other's file calls down: the benchmark's
// full copy of 100,000 files of 1-4 KiB in 5,000 directories took 1.2 to 2.7 times as long on
// four threads as on one, run side by side (3 pairs on disk, 3 on a memory file system), and
// the floor's copy the same; only a tree of 5,000 such files gained (3.0 s against 4.2 s).
// Separate processes do not share that cost. Wine is known by the export its ntdll adds.
int32_t pool_threads_to_use(void)
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    bool wine = ntdll && GetProcAddress(ntdll, "wine_get_version");
    return wine ? 1 : pool_processors();
}

ErrorBlock *pool_start(int32_t threads, FilingPool **pool_out)
{
    *pool_out = nullptr;
    FilingPool *pool = nullptr;
    ErrorBlock *e = mem_alloc(&pool, sizeof *pool);
    if (e)
        return e;
    InitializeCriticalSection(&pool->lock);
    threads = threads < 1 ? 1 : threads > FILING_POOL_THREADS ? FILING_POOL_THREADS : threads;
    while (!e && pool->thread_count < threads) {
        e = xCreateThread(serve, pool, &pool->threads[pool->thread_count]);
        if (!e)
            pool->thread_count++;
    }
    if (e) {
        // The error is the call's, held in this thread's block while the pool is taken down.
        static thread_local ErrorBlock failure;
        e = error_hold(&failure, e);
        pool_end(pool);
        return e;
    }
    *pool_out = pool;
    return nullptr;
}

void pool_give(FilingPool *pool, FilingTask task, void *context)
{
    EnterCriticalSection(&pool->lock);
    int32_t at = (pool->head + pool->count) % FILING_POOL_QUEUE;
    pool->queue[at].task = task;
    pool->queue[at].context = context;
    pool->count++;
    LeaveCriticalSection(&pool->lock);
}

void pool_wait(FilingPool *pool, uint32_t milliseconds)
{
    DWORD start = GetTickCount();
    for (int turns = 0; InterlockedCompareExchange(&pool->finished, 0, 0) == pool->waited &&
                        GetTickCount() - start < milliseconds;)
        idle(&turns);
    pool->waited = InterlockedCompareExchange(&pool->finished, 0, 0);
}

void pool_end(FilingPool *pool)
{
    EnterCriticalSection(&pool->lock);
    pool->closing = true;
    LeaveCriticalSection(&pool->lock);
    if (pool->thread_count)
        WaitForMultipleObjects(static_cast<DWORD>(pool->thread_count), pool->threads, TRUE, INFINITE);
    for (int32_t i = 0; i < pool->thread_count; i++)
        CloseHandle(pool->threads[i]);
    DeleteCriticalSection(&pool->lock);
    mem_free(&pool);
}
