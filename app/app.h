// The application's entry, its start-up order and its close-down.
#ifndef TF_APP_APP_H
#define TF_APP_APP_H

#include <windows.h>

#include <cstdint>

#include "toolkit/base/error.h"

// Recorded by WinMain for the toolkit: the instance, the show mode and the program's leaf name
// (not copied; null when there is no argument).
void app_set_instance(HINSTANCE instance, int show, const char *program_name);
HINSTANCE app_instance(void);
int app_show_mode(void);
const char *app_program_name(void);

// Brings the program up in its fixed order: the toolkit's services, the application's tables,
// stores and settings, then the started broadcast. Returns the first error; *started_out
// tells whether the application's part was reached, after which app_shutdown must follow.
// The benchmark's Compare driver starts through it too.
[[nodiscard]] ErrorBlock *app_start(bool *started_out);
// Starts the program with its argument vector; returns the process's exit code: after a
// "-quit" run the code of its result (cmdline.h), 1 after a start-up failure, else 0.
int app_main(int argc, char **argv);
// The program as a listing worker of another run of it (toolkit/services/lister.h): the
// file types are known as in the program, so its listings are the program's own.
int app_lister_main(uint32_t parent, int index);
// Takes the main window's fields when it is open, saves the settings through the close-down
// broadcast, removes the scrap area and stops COM.
void app_shutdown(void);

#endif
