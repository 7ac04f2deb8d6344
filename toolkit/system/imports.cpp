// Resolves the program's delay-loaded imports, whose slots and stubs tools/lazy_imports.py
// writes: the first call of a function of a window, graphics or shell library loads that
// library and looks the function up, and its address stays in the function's import slot for
// every later call.
#include <windows.h>

#include <cstdio>

extern "C" {
extern void *lazy_import_slots[];
extern const char *const lazy_import_modules[];
extern const unsigned char lazy_import_module_of[];
extern const char *const lazy_import_names[];
void *lazy_import_resolve(unsigned n);
}

void *lazy_import_resolve(unsigned n)
{
    static HMODULE loaded[256];
    // The caller sees the last-error code that it left, as with a call bound at start-up.
    DWORD last_error = GetLastError();
    unsigned module = lazy_import_module_of[n];
    if (!loaded[module])
        loaded[module] = LoadLibraryA(lazy_import_modules[module]);
    FARPROC address = loaded[module] ? GetProcAddress(loaded[module], lazy_import_names[n]) : nullptr;
    if (!address) {
        // As the loader does for a missing import, though only once the function is needed.
        char text[300];
        snprintf(text, sizeof text, "The function %s could not be found in %s.",
                 lazy_import_names[n], lazy_import_modules[module]);
        FatalAppExitA(0, text);
    }
    SetLastError(last_error);
    lazy_import_slots[n] = reinterpret_cast<void *>(address);
    return lazy_import_slots[n];
}
