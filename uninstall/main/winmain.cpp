// Uninstall's entry. With "-u" it is the temporary copy, which removes the names it is given
// and ends; otherwise it shows the wizard, removes what the script names and, when objects
// holding its own file were deferred, starts the temporary copy to remove them.
#include <windows.h>

#include <clocale>
#include <cstdlib>

#include "toolkit/base/strings.h"
#include "toolkit/services/syscalls.h"
#include "uninstall/removal.h"
#include "uninstall/selfcopy.h"
#include "uninstall/wizard.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    setlocale(LC_ALL, ".65001");
    if (__argc > 1 && strings_compare_ci(__argv[1], "-u") == 0) {
        selfcopy_remove(__argc - 2, __argv + 2);
        ExitProcess(0);
    }
    // The long form, as the script names it, even when the program was started by a short one;
    // a name cut to the buffer would match the wrong objects, so none is used then.
    char own_name[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, own_name, sizeof own_name);
    if (length == 0 || length >= sizeof own_name)
        own_name[0] = 0;
    DWORD long_length = GetLongPathNameA(own_name, own_name, sizeof own_name);
    if (long_length >= sizeof own_name)
        own_name[0] = 0;
    removal_set_own_name(own_name);
    if (!wizard_open(instance, show)) {
        wizard_run(__argc > 1 ? __argv[1] : nullptr);
        if (*removal_deferred())
            // The deferred names stay, as they do after a failed removal.
            (void)selfcopy_start(own_name, removal_deferred());
    }
    xPostQuitMessage(0);
    MSG message;
    BOOL got;
    while (!xGetMessage(&message, nullptr, 0, 0, &got) && got)
        DispatchMessageW(&message);  // read as UTF-16 by xGetMessage
    return 0;
}
