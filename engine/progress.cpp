// The progress hook: a single handler pointer, null while no progress window is open.
#include "engine/progress.h"

namespace {
ProgressHandler current;
}

ProgressHandler progress_set_handler(ProgressHandler handler)
{
    ProgressHandler previous = current;
    current = handler;
    return previous;
}

ErrorBlock *progress_step(const char *path)
{
    return current ? current(path) : nullptr;
}
