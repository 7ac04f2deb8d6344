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

// The yields before an idle thread or a waiter sleeps: a task queued or ended within a few
// scheduler turns is taken at once.
const int YIELDS = 50;

// One turn of a thread with nothing to do: the first few yield, the rest sleep.
void idle(int *turns)
{
    if (++*turns < YIELDS)
        SwitchToThread();
    else
        Sleep(1);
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
