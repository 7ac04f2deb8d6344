// The messages store: the user-visible texts, a token and a text a record, appended from
// messages files and looked up when a text holds a "{TOKEN}" reference. Pure code but for
// messages_load, which reads a resource or a file (messages_load.cpp).
#ifndef TF_TOOLKIT_CORE_MESSAGES_H
#define TF_TOOLKIT_CORE_MESSAGES_H

#include <cstdarg>
#include <cstddef>

#include "toolkit/core/error.h"

void messages_reset(void);
// Append a messages file: from directory\name, or with a null directory from the
// program's resource of type "MESSAGES" named name.
ErrorBlock *messages_load(const char *directory, const char *name);
// Append messages from data in memory through the filter and parser of messages_load.
ErrorBlock *messages_load_data(const char *data, size_t size);
bool messages_empty(void);
const char *messages_lookup(const char *token);
ErrorBlock *messages_expand(char *text, size_t capacity);
ErrorBlock *messages_format(char *buffer, size_t size, const char *format, ...);
ErrorBlock *messages_format_va(char *buffer, size_t size, const char *format, va_list args);

#endif
