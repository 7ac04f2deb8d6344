// The application's entry and start-up order.
#ifndef TF_APP_APP_H
#define TF_APP_APP_H

#include <windows.h>

void app_set_instance(HINSTANCE instance, int show);
HINSTANCE app_instance(void);
int app_show_mode(void);
// Starts the program with its argument vector and returns the process's exit code.
int app_main(int argc, char **argv);

#endif
