// The temporary copy of Uninstall that removes the deferred objects (the program's own file
// and the directories holding it) once the first process has ended and freed them. The system
// deletes the copy itself when it ends.
#ifndef TF_UNINSTALL_SELFCOPY_H
#define TF_UNINSTALL_SELFCOPY_H

#include "toolkit/base/error.h"

// Copies the program to "uninstallqx.exe" in the temporary directory and starts it with "-u"
// and the deferred list. Nothing is started when the copy could not be made.
[[nodiscard]] ErrorBlock *selfcopy_start(const char *own_name, const char *deferred);

// The copy's work: waits for the first process to end, leaves the directories it removes,
// then removes each name in order, retrying names still in use for a bounded time.
void selfcopy_remove(int count, char **names);

#endif
