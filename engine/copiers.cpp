// The copiers: a ring of copies handed over, each a slot that one copier fills in and marks
// ended, and that the run's thread reaps in the order given, counting each copy made and
// keeping the first failure. Slots are written by the run's thread before they are handed
// over and read by it once they are marked ended, so the mark alone orders the two threads.
#include "engine/copiers.h"

#include <cstring>

#include "engine/progress.h"
#include "engine/run.h"
#include "toolkit/base/filing.h"
#include "toolkit/base/memory.h"
#include "toolkit/base/strings.h"

namespace {

// Copies handed over and not yet reaped, for each copier: enough that none waits while the
// walk creates a directory or lists the next.
const int32_t SLOTS_PER_COPIER = 8;
// How long the run's thread waits for a copy to end before it takes a note: the window stays
// up to date and a cancel takes effect at once.
const uint32_t NOTE_MILLISECONDS = 100;

struct Copy {
    Copiers *owner;
    char source[RUN_PATH_SIZE];
    char destination[RUN_PATH_SIZE];
    char named[RUN_PATH_SIZE];
    uint64_t length;
    ErrorBlock error;
    bool failed;      // error holds why
    bool in_the_way;  // something was at destination: nothing was made
    bool made;
    bool ended;       // set last, by the copier
};

// A copy left to the caller because something was in its way.
struct Blocked {
    char source[RUN_PATH_SIZE];
    char named[RUN_PATH_SIZE];
};

}  // namespace

struct Copiers {
    const Filing *filing;
    FilingPool *pool;
    int32_t threads;
    Copy *slots;  // memory block of threads * SLOTS_PER_COPIER
    int32_t count;
    int32_t first;  // the oldest copy not yet reaped
    int32_t given;  // copies handed over and not yet reaped
    bool failed;    // a copy reaped failed, held in failure
    bool cancelled; // a note while waiting cancelled, held in cancel
    Blocked *blocked;  // memory block
    int32_t blocked_count;
};

namespace {

// Set once a copy has failed: the copies not yet begun are passed over (the directory goes
// away whole), and the run's thread hands over no more. Written by the copiers and the run's
// thread, read by both.
bool stopping;

ErrorBlock failure;  // the first copy that failed, in the order given
ErrorBlock cancel;   // the note that cancelled while the run's thread waited

bool load(const bool *flag)
{
    return __atomic_load_n(flag, __ATOMIC_ACQUIRE);
}

void store(bool *flag, bool value)
{
    __atomic_store_n(flag, value, __ATOMIC_RELEASE);
}

// A copier's task: one copy, whose result stays in its slot. A copier's thread has no copy
// hook: its copies fit one buffer, and notes and counts are the run's thread's.
void copy_task(void *context)
{
    auto *copy = static_cast<Copy *>(context);
    if (!load(&stopping)) {
        ErrorBlock *e = copy->owner->filing->copy_new(copy->source, copy->destination, copy->named);
        copy->made = !e;
        copy->in_the_way = e && fs_error_exists(e);
        copy->failed = e && !copy->in_the_way;
        if (e)
            copy->error = *e;
        if (copy->failed)
            store(&stopping, true);
    }
    store(&copy->ended, true);
}

[[nodiscard]] ErrorBlock *begin(Run *run)
{
    Copiers *c = nullptr;
    int32_t threads = copiers_count(run);
    ErrorBlock *e = mem_alloc(&c, sizeof *c);
    if (!e)
        e = mem_alloc(&c->slots, static_cast<long>(threads * SLOTS_PER_COPIER * sizeof(Copy)));
    if (!e)
        e = run->filing->pool_start(threads, &c->pool);
    if (e) {
        if (c)
            mem_free(&c->slots);
        mem_free(&c);
        return e;
    }
    c->filing = run->filing;
    c->threads = threads;
    c->count = threads * SLOTS_PER_COPIER;
    store(&stopping, false);
    run->copying = c;
    return nullptr;
}

// Takes the ended copies at the head of the ring, in the order given.
[[nodiscard]] ErrorBlock *reap(Copiers *c)
{
    ErrorBlock *e = nullptr;
    while (!e && c->given > 0 && load(&c->slots[c->first].ended)) {
        Copy *copy = &c->slots[c->first];
        if (copy->failed && !c->failed) {
            c->failed = true;
            failure = copy->error;
        } else if (copy->in_the_way && !c->failed) {
            int32_t at = c->blocked_count;
            e = mem_block_fit(&c->blocked, static_cast<long>((at + 1) * sizeof(Blocked)));
            if (!e) {
                memcpy(c->blocked[at].source, copy->source, sizeof copy->source);
                memcpy(c->blocked[at].named, copy->named, sizeof copy->named);
                c->blocked_count++;
            }
        } else if (copy->made) {
            progress_count_copy(copy->length);
        }
        c->first = (c->first + 1) % c->count;
        c->given--;
    }
    return e;
}

// Waits until at most most copies are outstanding, with a note after each wait while noting,
// until one cancels. The copies handed over before a cancel are made all the same: a few small files
// for each copier, done in a moment, as the one a cancel finds being copied always was.
[[nodiscard]] ErrorBlock *wait_until(Copiers *c, int32_t most, bool noting)
{
    ErrorBlock *e = reap(c);
    while (!e && c->given > most) {
        c->filing->pool_wait(c->pool, NOTE_MILLISECONDS);
        e = reap(c);
        if (!e && noting && c->given > most && !c->cancelled && !c->failed) {
            if (ErrorBlock *stop = progress_note(nullptr)) {
                c->cancelled = true;
                (void)error_hold(&cancel, stop);
            }
        }
    }
    // An error of the reap itself (no memory) still waits for every copy.
    while (e && c->given > 0) {
        store(&stopping, true);
        c->filing->pool_wait(c->pool, NOTE_MILLISECONDS);
        (void)reap(c);
    }
    return e;
}

// Waits for every copy: the result is the first that failed, else earlier, else a cancel. After
// an error of the walk's own (a cancel among them) no more notes are taken.
[[nodiscard]] ErrorBlock *wait_all(Copiers *c, ErrorBlock *earlier)
{
    static ErrorBlock held;  // the waits' calls may fill the shared block earlier lives in
    earlier = error_hold(&held, earlier);
    ErrorBlock *waited = wait_until(c, 0, !earlier);
    return c->failed ? &failure : earlier ? earlier : c->cancelled ? &cancel : waited;
}

}  // namespace

int32_t copiers_count(Run *run)
{
    if (run->copying)
        return run->copying->threads;
    int32_t count = run->copiers > 0 ? run->copiers : run->filing->threads_to_use();
    int32_t most = run->copiers > 0 ? FILING_POOL_THREADS : COPIERS_CHOSEN_MOST;
    return count < 1 ? 1 : count > most ? most : count;
}

ErrorBlock *copiers_give(Run *run, const char *source, const char *destination, const char *named,
                         uint64_t length)
{
    ErrorBlock *e = run->copying ? nullptr : begin(run);
    if (e)
        return e;
    Copiers *c = run->copying;
    e = load(&stopping) ? nullptr : wait_until(c, c->count - 1, true);
    if (e || load(&stopping) || c->failed || c->cancelled)
        return wait_all(c, e);
    Copy *copy = &c->slots[(c->first + c->given) % c->count];
    memset(copy, 0, sizeof *copy);
    copy->owner = c;
    copy->length = length;
    e = strings_copy_checked(copy->source, source, sizeof copy->source);
    if (!e)
        e = strings_copy_checked(copy->destination, destination, sizeof copy->destination);
    if (!e)
        e = strings_copy_checked(copy->named, named, sizeof copy->named);
    if (e)
        return wait_all(c, e);
    c->given++;
    c->filing->pool_give(c->pool, copy_task, copy);
    return nullptr;
}

ErrorBlock *copiers_finish(Run *run, ErrorBlock *earlier, CopiersInTheWay in_the_way, void *context)
{
    Copiers *c = run->copying;
    if (!c)
        return earlier;
    ErrorBlock *e = wait_all(c, earlier);
    // Held: the calls below may fill the shared block e lives in.
    static ErrorBlock held;
    e = error_hold(&held, e);
    for (int32_t i = 0; i < c->blocked_count; i++) {
        ErrorBlock *way = in_the_way(context, c->blocked[i].source, c->blocked[i].named);
        if (!e && way)
            e = error_hold(&held, way);
    }
    mem_block_free(&c->blocked);
    c->blocked_count = 0;
    c->failed = false;
    c->cancelled = false;
    store(&stopping, false);
    return e;
}

void copiers_end(Run *run)
{
    Copiers *c = run->copying;
    if (!c)
        return;
    (void)wait_until(c, 0, false);  // nothing is outstanding after copiers_finish
    run->filing->pool_end(c->pool);
    mem_block_free(&c->blocked);
    mem_free(&c->slots);
    mem_free(&c);
    run->copying = nullptr;
    store(&stopping, false);
}
