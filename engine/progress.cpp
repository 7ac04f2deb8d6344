// The engine's hooks: a handler pointer each, null while the application has none installed.
#include "engine/progress.h"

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

void progress_note(const char *path)
{
    if (progress_noter)
        progress_noter(path);
}

ReportOpener report_set_opener(ReportOpener opener)
{
    return replace(&report_opener, opener);
}

ErrorBlock *report_open(const char *path)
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
