// The progress hook the actions call before each copy or removal. The user interface
// installs its handler while a progress window is open; without one the step returns at
// once, so the engine runs the same from the command line.
#ifndef TF_ENGINE_PROGRESS_H
#define TF_ENGINE_PROGRESS_H

#include "toolkit/core/error.h"

typedef ErrorBlock *(*ProgressHandler)(const char *path);

// Returns the previous handler; null removes it.
ProgressHandler progress_set_handler(ProgressHandler handler);
// Null, or the cancel error when the user has asked to cancel.
ErrorBlock *progress_step(const char *path);

#endif
