// Icon operations: texts of icons, the input focus and the caret in edit fields and combo
// boxes. The "abx" icons answer the text messages themselves (icon_control.cpp).
#include "toolkit/desktop/icon.h"

#include <cstdio>
#include <cstring>

#include "toolkit/base/messages.h"
#include "toolkit/desktop/taskwin.h"
#include "toolkit/services/syscalls.h"

namespace {

// Reads and sets the texts of a window's controls, and moves or reports the input focus and the
// caret, through dialog-item calls and edit messages. Formatted text goes through a local buffer
// to icon_set_text; putting the caret at the end reads the text first, because its length is the
// index passed to icon_set_caret. icon_get_caret works the other way, from the focused window back
// to its owner and icon number. This buffer outlives the calls, so a pointer from
// icon_get_text_shared holds its text until the next read, including the one
// icon_place_caret_at_end makes.
char shared_text[1024];

// The control's class name, compared exactly by the callers.
void class_of(HWND control, char *name, int size)
{
    if (!GetClassNameA(control, name, size))
        name[0] = 0;
}

void selection_of(HWND control, UINT message, int32_t *start, int32_t *end)
{
    DWORD from = 0, to = 0;
    if (message == EM_GETSEL) {
        SendMessageA(control, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    } else {
        // The combo box packs both positions into one value, 16 bits each: 0x00050002 gives start
        // 2 and end 5.
        DWORD both = static_cast<DWORD>(SendMessageA(control, CB_GETEDITSEL, 0, 0));
        from = LOWORD(both);
        to = HIWORD(both);
    }
    *start = static_cast<int32_t>(from);
    *end = static_cast<int32_t>(to);
}

}  // namespace

void icon_get_text(HWND window, int icon, char *buffer, int size)
{
    if (size <= 0)
        return;
    // The result of the read is dropped, so clearing first makes a failed read give an empty
    // string.
    buffer[0] = 0;
    xGetDlgItemText(window, icon, buffer, size, nullptr);
    buffer[size - 1] = 0;
}

void icon_get_text_shared(HWND window, int icon, const char **text_out)
{
    icon_get_text(window, icon, shared_text, sizeof shared_text);
    *text_out = shared_text;
}

void icon_set_text(HWND window, int icon, const char *text)
{
    SetDlgItemTextA(window, icon, text);
}

void icon_set_text_format(HWND window, int icon, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A negative count is a formatting error and leaves the buffer unusable; text that is too long
    // is merely cut to 1023 characters.
    if (n < 0)
        text[0] = 0;
    // Expansion comes after formatting, so a token inside an inserted argument is expanded too.
    messages_expand(text, sizeof text);
    icon_set_text(window, icon, text);
}

ErrorBlock *icon_focus_window(HWND window)
{
    return xSetFocus(window, nullptr);
}

ErrorBlock *icon_set_caret(HWND window, int icon, int x, int y, int height, int index)
{
    if (icon == -1)
        return xSetFocus(window, nullptr);
    HWND control;
    if (ErrorBlock *e = xGetDlgItem(window, icon, &control))
        return e;
    // A failure to take the focus is not reported.
    if (GetFocus() != control)
        (void)xSetFocus(control, nullptr);
    char name[32];
    class_of(control, name, sizeof name);
    if (strcmp(name, "Edit") == 0)
        SendMessageA(control, EM_SETSEL, index, index);
    else if (strcmp(name, "ComboBox") == 0)
        SendMessageA(control, CB_SETEDITSEL, 0, MAKELPARAM(index, index));
    return nullptr;
}

ErrorBlock *icon_place_caret_at_end(HWND window, int icon)
{
    const char *text;
    icon_get_text_shared(window, icon, &text);
    return icon_set_caret(window, icon, 0, 0, -1, static_cast<int>(strlen(text)));
}

void icon_get_caret(CaretBlock *caret)
{
    *caret = {reinterpret_cast<HWND>(-1), -1, 0, 0, 0, -1, -1};
    HWND focus = GetFocus();
    if (!focus)
        return;
    HWND owner = taskwin_owning_task(focus);
    if (!owner)
        return;
    caret->window = owner;
    if (focus == owner)
        return;
    caret->icon = GetDlgCtrlID(focus);
    char name[32];
    class_of(focus, name, sizeof name);
    if (strcmp(name, "Edit") == 0) {
        // In a combo box the focus sits on its inner edit field, so the combo box's own number and
        // selection are reported instead.
        HWND parent = GetParent(focus);
        char parent_class[32];
        class_of(parent, parent_class, sizeof parent_class);
        if (parent != owner && strcmp(parent_class, "ComboBox") == 0) {
            caret->icon = GetDlgCtrlID(parent);
            selection_of(parent, CB_GETEDITSEL, &caret->index, &caret->selection_end);
            return;
        }
        selection_of(focus, EM_GETSEL, &caret->index, &caret->selection_end);
    } else if (strcmp(name, "ComboBox") == 0) {
        selection_of(focus, CB_GETEDITSEL, &caret->index, &caret->selection_end);
    }
}
