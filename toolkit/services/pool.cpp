// The pool's threads take the queue's tasks in turn: each count of the semaphore is one task
// queued, or, once the pool ends, one thread told to leave when it finds the queue empty.
#include "toolkit/services/pool.h"

#include "toolkit/base/memory.h"
#include "toolkit/services/syscalls.h"

struct FilingPool {
    CRITICAL_SECTION lock;
    HANDLE queued;  // semaphore: tasks waiting, then leave-counts at the end
    HANDLE ended;   // auto-reset event: a task has ended since the last wait
    struct {
        FilingTask task;
        void *context;
    } queue[FILING_POOL_QUEUE];
    int32_t head;
    int32_t count;
    HANDLE threads[FILING_POOL_THREADS];
    int32_t thread_count;
};

namespace {

DWORD WINAPI serve(void *parameter)
{
    auto *pool = static_cast<FilingPool *>(parameter);
    for (;;) {
        WaitForSingleObject(pool->queued, INFINITE);
        EnterCriticalSection(&pool->lock);
        if (pool->count == 0) {
            LeaveCriticalSection(&pool->lock);
            return 0;
        }
        FilingTask task = pool->queue[pool->head].task;
        void *context = pool->queue[pool->head].context;
        pool->head = (pool->head + 1) % FILING_POOL_QUEUE;
        pool->count--;
        LeaveCriticalSection(&pool->lock);
        task(context);
        SetEvent(pool->ended);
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
    e = xCreateSemaphore(0, FILING_POOL_QUEUE + FILING_POOL_THREADS, &pool->queued);
    if (!e)
        e = xCreateEvent(FALSE, FALSE, &pool->ended);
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
        if (pool->queued)
            pool_end(pool);
        else
            mem_free(&pool);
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
    ReleaseSemaphore(pool->queued, 1, nullptr);
}

void pool_wait(FilingPool *pool, uint32_t milliseconds)
{
    WaitForSingleObject(pool->ended, milliseconds);
}

void pool_end(FilingPool *pool)
{
    if (pool->thread_count)
        ReleaseSemaphore(pool->queued, pool->thread_count, nullptr);
    if (pool->thread_count)
        WaitForMultipleObjects(static_cast<DWORD>(pool->thread_count), pool->threads, TRUE, INFINITE);
    for (int32_t i = 0; i < pool->thread_count; i++)
        CloseHandle(pool->threads[i]);
    if (pool->ended)
        CloseHandle(pool->ended);
    CloseHandle(pool->queued);
    DeleteCriticalSection(&pool->lock);
    mem_free(&pool);
}
