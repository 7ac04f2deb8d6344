// The pool of threads: every task given runs once, the threads run them side by side, each
// thread's error block is its own, a wait returns once a task has ended, and the end runs what
// is still queued before the threads go.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "toolkit/base/error.h"
#include "toolkit/services/pool.h"

namespace {

struct Task {
    volatile LONG *running;   // tasks running now
    volatile LONG *most;      // the most seen running at once
    volatile LONG runs;       // of this task
    DWORD hold;               // milliseconds the task lasts
    int32_t number;           // the error it makes in its thread's block
    bool error_kept;          // the block still held it after the others had made theirs
};

void run_task(void *context)
{
    auto *task = static_cast<Task *>(context);
    LONG now = InterlockedIncrement(task->running);
    for (LONG seen = *task->most; now > seen; seen = *task->most)
        InterlockedCompareExchange(task->most, now, seen);
    ErrorBlock *e = error_from_format(task->number, "task %d", static_cast<int>(task->number));
    Sleep(task->hold);
    task->error_kept = e->number == task->number;
    InterlockedIncrement(&task->runs);
    InterlockedDecrement(task->running);
}

TEST(Pool, EveryTaskRunsOnceSideBySideWithErrorsOfItsOwnThread)
{
    const struct {
        int32_t threads;
        int tasks;
        DWORD hold;
    } cases[] = {{1, 20, 0}, {4, 200, 0}, {4, 12, 30}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.threads);
        volatile LONG running = 0;
        volatile LONG most = 0;
        std::vector<Task> tasks(c.tasks);
        FilingPool *pool = nullptr;
        ASSERT_EQ(pool_start(c.threads, &pool), nullptr);
        for (int i = 0; i < c.tasks; i++) {
            tasks[i] = {&running, &most, 0, c.hold, 1000 + i, false};
            pool_give(pool, run_task, &tasks[i]);
        }
        // A wait comes back once a task has ended, long before its time-out.
        DWORD start = GetTickCount();
        pool_wait(pool, 10000);
        EXPECT_LT(GetTickCount() - start, 5000u);
        pool_end(pool);
        for (const Task &task : tasks) {
            EXPECT_EQ(task.runs, 1);
            EXPECT_TRUE(task.error_kept) << task.number;
        }
        if (c.hold) {
            EXPECT_EQ(most, c.threads) << "tasks that last ran side by side on every thread";
        } else if (c.threads == 1) {
            EXPECT_EQ(most, 1);
        }
    }
}

}  // namespace
