// The line writer every log and report line goes through, on the filing's streams.
#include "toolkit/base/filing.h"

#include <cstdarg>

#include "toolkit/base/strings.h"

namespace {

struct FilingLine {
    const Filing *filing;
    FilingStream *stream;
};

}  // namespace

ErrorBlock *filing_line(const Filing *filing, FilingStream *stream, const char *format, ...)
{
    FilingLine target = {filing, stream};
    va_list args;
    va_start(args, format);
    ErrorBlock *e = strings_write_line(
        [](void *sink, const char *line, int length) {
            const FilingLine *to = static_cast<const FilingLine *>(sink);
            return to->filing->stream_write(to->stream, line, length);
        },
        &target, format, args);
    va_end(args);
    return e;
}
