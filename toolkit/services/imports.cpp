// Resolves the delay-loaded imports (imports.h): the first call of a function loads its
// library and looks the function up, and its address stays in the function's import slot for
// every later call. Built into the archive of the stubs rather than the toolkit's library, so
// the archive needs nothing linked after it but kernel32.
#include "toolkit/services/imports.h"

#include <cstdio>
#include <cstring>

namespace {

// By full path, so that a DLL of the same name beside the program or in the current
// directory is never taken for the system's.
HMODULE load_from_system(const char *name)
{
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (!length || length + 1 + strlen(name) >= MAX_PATH)
        return nullptr;
    snprintf(path + length, MAX_PATH - length, "\\%s", name);
    return LoadLibraryA(path);
}

}  // namespace

void *lazy_import_resolve(LazyImport *import)
{
    // The caller sees the last-error code that it left, as with a call bound at start-up.
    DWORD last_error = GetLastError();
    LazyModule *module = import->module;
    if (!module->handle)
        module->handle = load_from_system(module->name);
    FARPROC address = module->handle ? GetProcAddress(module->handle, import->name) : nullptr;
    if (!address) {
        // As the loader does for a missing import, though only once the function is needed.
        char text[300];
        snprintf(text, sizeof text, "The function %s could not be found in %s.", import->name,
                 module->name);
        FatalAppExitA(0, text);
    }
    SetLastError(last_error);
    *import->slot = reinterpret_cast<void *>(address);
    return *import->slot;
}
