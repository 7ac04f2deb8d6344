// The system error block: the one static ErrorBlock that the checked system calls fill with
// the system's message for a failure, the name of the call, its code and optional details.
// Kept apart from the toolkit's own error block, so neither overwrites the other.
#ifndef TF_TOOLKIT_SERVICES_SYSERR_H
#define TF_TOOLKIT_SERVICES_SYSERR_H

#include <cstddef>
#include <cstdint>

#include "toolkit/base/error.h"

// The text is the system's message for the code followed by "(call) (code)", or by
// "(call) (code) (details)" when a details format is given (null: none). All return the
// block, except that syserr_from_last_set returns null when the last-error code is 0. For
// syserr_from_last a code of 0 gives ERROR_GEN_FAILURE with the text "The system call failed
// without saying why.", so a failure is never taken for a success.
[[nodiscard]] ErrorBlock *syserr_from_last(const char *call, const char *format, ...);
[[nodiscard]] ErrorBlock *syserr_from_last_set(const char *call, const char *format, ...);
[[nodiscard]] ErrorBlock *syserr_from_code(uint32_t code, const char *call, const char *format,
                                           ...);
// No system text: the block holds only the call name part, with the given number.
[[nodiscard]] ErrorBlock *syserr_plain(int32_t number, const char *call, const char *format, ...);

// The reason an error gives, into buffer, for a message that names the object itself: of a
// system error, in the system error block or held from it, the system's message alone, on one
// line (its whole text when the code has none), of any other error its text.
const char *syserr_reason(const ErrorBlock *error, char *buffer, size_t size);

// Stores a call's result through an out-parameter that the caller may leave null.
template <typename Out, typename Value>
inline void syserr_store(Out *out, Value value)
{
    if (out)
        *out = value;
}

#endif
