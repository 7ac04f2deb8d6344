// Takes a running Uninstall through its three pages as a user would, pressing Return on each
// once it shows, and waits for it to close. For the installer test, which starts Uninstall
// through the system's list of installed programs and so has no handle on its process.
// Exit code 0 when every page came and went, 1 when one did not within the time limit.
#include <windows.h>

#include <cstdio>

#include "uninstall/wizard_input.h"

namespace {

const DWORD limit_ms = 30000;

HWND main_window(void)
{
    return fixture::top_window_of_class(0, "Uninstall");
}

bool wait_for_page(int control, const char *text)
{
    if (fixture::wait_for([&] { return wizard_page_shows(wizard_page(main_window()), control, text); },
                          limit_ms))
        return true;
    fprintf(stderr, "no page showing \"%s\"\n", text);
    return false;
}

}  // namespace

int main(void)
{
    const struct {
        int control;
        const char *text;
    } pages[] = {
        {1011, "This program will remove Brackenhill's Twinfolds from your computer"},
        {1014, "You are now ready to remove Twinfolds."},
        {1019, "The removal of Twinfolds is now complete."},
    };
    for (const auto &page : pages) {
        if (!wait_for_page(page.control, page.text))
            return 1;
        fixture::press_in(main_window(), {VK_RETURN});
    }
    if (!fixture::wait_for([] { return main_window() == nullptr; }, limit_ms)) {
        fprintf(stderr, "Uninstall did not close\n");
        return 1;
    }
    return 0;
}
