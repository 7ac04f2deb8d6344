// The engine's hooks: a handler pointer each, null while the application has none installed.
#include "engine/progress.h"

namespace {
ProgressHandler progress_handler;
ReportOpener report_opener;
}

ProgressHandler progress_set_handler(ProgressHandler handler)
{
    ProgressHandler previous = progress_handler;
    progress_handler = handler;
    return previous;
}

ErrorBlock *progress_step(const char *path)
{
    return progress_handler ? progress_handler(path) : nullptr;
}

ReportOpener report_set_opener(ReportOpener opener)
{
    ReportOpener previous = report_opener;
    report_opener = opener;
    return previous;
}

ErrorBlock *report_open(const char *path)
{
    return report_opener ? report_opener(path) : nullptr;
}
