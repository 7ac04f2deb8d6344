// The window, graphics and shell libraries bound at the first call of one of their functions
// rather than at start-up, so that a run from the command line that shows nothing never loads
// them (under Wine they cost tens of milliseconds at every start). tools/lazy_imports.py
// builds, from the list in tools/lazy_imports.txt, an archive with one member per function, as
// an import library has, so only the functions the program calls are linked. Each member holds
// the import slot that calls through the system headers use, an entry point, a LazyImport
// record and a stub; the slot starts at the stub, which hands the record to
// lazy_import_resolve and goes on to the function with the caller's arguments, registers and
// last-error code as they were.
//
// The toolchain's own delay loading is not used: GNU ld has no /DELAYLOAD, so it would need a
// dlltool delay library per DLL all the same, and its helper (__delayLoadHelper2 of
// libmingwex) loads the DLL by bare name through the search path, does not restore the
// caller's last-error code, and reports a failure by raising a structured exception that code
// built by GCC cannot catch.
#ifndef TF_TOOLKIT_SERVICES_IMPORTS_H
#define TF_TOOLKIT_SERVICES_IMPORTS_H

#include <windows.h>

extern "C" {

// Laid out as tools/lazy_imports.py writes them.
struct LazyModule {
    const char *name;  // "user32.dll"
    HMODULE handle;    // once loaded
};

struct LazyImport {
    void **slot;  // the function's import slot
    LazyModule *module;
    const char *name;  // exported name
};

// Loads the module from the system directory by full path if not yet loaded, stores the
// function's address in its slot and returns it. A function that cannot be found ends the
// program with a message, as the loader does for a missing import.
void *lazy_import_resolve(LazyImport *import);
}

#endif
