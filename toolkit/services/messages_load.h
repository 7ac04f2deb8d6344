// Loads a messages file into the messages store (toolkit/base/messages.h).
#ifndef TF_TOOLKIT_SERVICES_MESSAGES_LOAD_H
#define TF_TOOLKIT_SERVICES_MESSAGES_LOAD_H

#include "toolkit/base/error.h"

// Append a messages file: from directory\name, or with a null directory from the
// program's resource of type "MESSAGES" named name.
[[nodiscard]] ErrorBlock *messages_load(const char *directory, const char *name);

#endif
