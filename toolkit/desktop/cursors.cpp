// The busy pointer's count, style and the three system pointers it shows.
#include "toolkit/desktop/cursors.h"

#include <windows.h>

namespace {

// These stay null until cursors_load runs, and show() skips a null pointer.
HCURSOR wait_pointer, arrow_pointer, help_pointer;
int count;
int style;

void show(HCURSOR pointer)
{
    if (pointer)
        SetCursor(pointer);
}

}  // namespace

void cursors_load(void)
{
    wait_pointer = LoadCursorA(nullptr, IDC_WAIT);
    arrow_pointer = LoadCursorA(nullptr, IDC_ARROW);
    help_pointer = LoadCursorA(nullptr, IDC_HELP);
}

int cursors_hourglass_set_style(int new_style)
{
    int previous = style;
    // Nothing is drawn here: the new style is picked up by the next cursors_hourglass_on or
    // cursors_hourglass_apply.
    style = new_style;
    return previous;
}

void cursors_hourglass_on(void)
{
    count++;
    show(style ? help_pointer : wait_pointer);
}

void cursors_hourglass_off(void)
{
    if (count > 0)
        count--;
    // An extra call with the count already at 0 keeps it there and shows the arrow again.
    if (!count)
        show(arrow_pointer);
}

void cursors_hourglass_apply(int *handled)
{
    *handled = count > 0;
    if (count > 0)
        show(style ? help_pointer : wait_pointer);
}
