// The messages store: the user-visible texts, a token and a text a record, appended from
// messages files and looked up when a text holds a "{TOKEN}" reference. Reading a resource or a
// file into it is messages_load (toolkit/services/messages_load.h).
#ifndef TF_TOOLKIT_BASE_MESSAGES_H
#define TF_TOOLKIT_BASE_MESSAGES_H

#include <cstdarg>
#include <cstddef>

#include "toolkit/base/error.h"

void messages_reset(void);
// Append messages from data in memory: the filter and parser of every messages file.
[[nodiscard]] ErrorBlock *messages_load_data(const char *data, size_t size);
bool messages_empty(void);
const char *messages_lookup(const char *token);
void messages_expand(char *text, size_t capacity);
[[nodiscard]] ErrorBlock *messages_format(char *buffer, size_t size, const char *format, ...);
[[nodiscard]] ErrorBlock *messages_format_va(char *buffer, size_t size, const char *format,
                                             va_list args);

#endif
