// The engine's hooks: a handler pointer each, null while the application has none installed.
#include "engine/progress.h"

#include <cstring>

#include "toolkit/base/filing.h"


// Keeps the installed handlers and the tallies of a run in file-level variables, so the counts
// serve one run at a time. Each setter swaps a pointer and hands back the old one, which lets a
// caller restore it; a hook that is not installed yields null, which means carry on. Between
// progress_run_begin and progress_run_end the filing's copy hook is count_copy, which updates the
// counts and returns the noter's error to the copy.
ProgressCounts progress_counts;

namespace {

ProgressHandler progress_handler;
ProgressNoter progress_noter;
ReportOpener report_opener;
LossAsker loss_asker;

template <typename Handler> Handler replace(Handler *slot, Handler handler)
{
    Handler previous = *slot;
    *slot = handler;
    return previous;
}

}  // namespace

ProgressHandler progress_set_handler(ProgressHandler handler)
{
    return replace(&progress_handler, handler);
}

ErrorBlock *progress_step(const char *path)
{
    return progress_handler ? progress_handler(path) : nullptr;
}

ProgressNoter progress_set_noter(ProgressNoter noter)
{
    return replace(&progress_noter, noter);
}

bool progress_noting(void)
{
    return progress_noter != nullptr;
}

namespace {

// Not cleared by progress_run_begin, so only the difference between two readings has a meaning.
uint32_t note_stops;

}  // namespace

ErrorBlock *progress_note(const char *path)
{
    ErrorBlock *e = progress_noter ? progress_noter(path) : nullptr;
    if (e)
        note_stops++;
    return e;
}

uint32_t progress_note_stops(void)
{
    return note_stops;
}

namespace {

const Filing *run_filing;  // the filing whose copy hook a run has installed
FsCopyHook hook_before;
uint64_t whole_bytes;  // of the files copied whole; a copy that failed part-way adds nothing

// written is the current file's total so far, added afresh to whole_bytes: with 300 bytes in whole
// files, calls at 50 and then 120 of 400 show 350 and then 420.
[[nodiscard]] ErrorBlock *count_copy(uint64_t written, uint64_t length, bool complete)
{
    ProgressCounts *c = &progress_counts;
    if (complete) {
        c->copied++;
        whole_bytes += written;
        c->bytes = whole_bytes;
        c->file_done = c->file_length = 0;
        return nullptr;
    }
    c->bytes = whole_bytes + written;
    c->file_done = written;
    c->file_length = length;
    return progress_note(nullptr);
}

}  // namespace

void progress_run_begin(const Filing *filing)
{
    memset(&progress_counts, 0, sizeof progress_counts);
    // Left uncleared, it would bring the last run's bytes back at the first copy.
    whole_bytes = 0;
    run_filing = filing;
    hook_before = filing->set_copy_hook(count_copy);
}

void progress_run_end(void)
{
    if (run_filing)
        run_filing->set_copy_hook(hook_before);
    run_filing = nullptr;
    hook_before = nullptr;
    // The other counts stay, since run_through writes a Preview's totals after this call.
    progress_counts.file_done = progress_counts.file_length = 0;
}

void progress_count_copy(uint64_t length)
{
    (void)count_copy(length, length, true);  // a complete copy is counted, never stopped
}

ReportOpener progress_set_opener(ReportOpener opener)
{
    return replace(&report_opener, opener);
}

ErrorBlock *progress_open_report(const char *path)
{
    return report_opener ? report_opener(path) : nullptr;
}

LossAsker progress_set_asker(LossAsker asker)
{
    return replace(&loss_asker, asker);
}

ErrorBlock *progress_ask_loss(void)
{
    return loss_asker ? loss_asker() : nullptr;
}
