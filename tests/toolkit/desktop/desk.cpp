// The desk of the window tests.
#include "toolkit/desktop/desk.h"

#include <gtest/gtest.h>

#include "toolkit/desktop/event.h"
#include "toolkit/desktop/poll.h"
#include "toolkit/desktop/task.h"
#include "toolkit/desktop/display.h"
#include "toolkit/desktop/template.h"
#include "toolkit/desktop/window.h"

namespace desk {

namespace {

// The row numbered 0 closes the table, which is passed on without a count.
TemplateEntry templates[] = {
    {FIELDS, nullptr, "TestFields"},
    {DEFAULT, nullptr, "TestDefault"},
    {PLAIN, nullptr, "TestPlain"},
    {BROKEN, nullptr, "TestBroken"},
    {0, nullptr, nullptr},
};
TemplateLink link;

// Gives up the processor for about a millisecond per call, so that waiting in pump_until does not
// spin.
ErrorBlock *idle(void *)
{
    Sleep(1);
    return nullptr;
}

void send(INPUT *inputs, int count)
{
    SendInput(count, inputs, sizeof(INPUT));
}

}  // namespace

// The registry comes first because registering an event without one fails. A failed expectation is
// reported, but the later steps still run.
void start(void)
{
    EXPECT_EQ(event_registry_initialise(), nullptr);
    task_note_process_id();
    template_reset();
    EXPECT_EQ(template_load(nullptr, nullptr, templates, &link), nullptr);
    EXPECT_EQ(task_start_windows(), nullptr);
}

HWND open(int number)
{
    HWND window = nullptr;
    if (window_create(number, &window))
        return nullptr;
    EXPECT_EQ(window_open_centred(window, 0), nullptr);
    // Keyboard input sent by SendInput goes to the focus of the foreground window, so both calls
    // are needed before key().
    SetForegroundWindow(window);
    SetFocus(window);
    return window;
}

bool pump_until(const std::function<bool()> &done, int timeout_ms)
{
    EXPECT_EQ(event_register_null(idle, nullptr), nullptr);
    DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    while (!done() && GetTickCount() - start < static_cast<DWORD>(timeout_ms))
        poll_turn();
    event_deregister_null(idle, nullptr);
    return done();
}

void key(WORD virtual_key, std::initializer_list<WORD> modifiers)
{
    // Each modifier takes two entries and the key two, so 16 entries hold up to seven modifiers.
    INPUT inputs[16] = {};
    int n = 0;
    for (WORD m : modifiers)
        inputs[n++].ki.wVk = m;
    inputs[n++].ki.wVk = virtual_key;
    inputs[n].ki.wVk = virtual_key;
    inputs[n++].ki.dwFlags = KEYEVENTF_KEYUP;
    // Modifiers are released in the reverse of the order in which they were pressed.
    for (auto m = modifiers.end(); m != modifiers.begin();) {
        inputs[n].ki.wVk = *--m;
        inputs[n++].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    for (int i = 0; i < n; i++)
        inputs[i].type = INPUT_KEYBOARD;
    send(inputs, n);
}

// Absolute positions run from 0 to 65535, so on a screen 1024 wide pixel 1023 maps to 65535.
void move_to(POINT screen)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(screen.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(screen.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    send(&input, 1);
}

// Carries no position, so the button acts wherever move_to last left the pointer.
void button(DWORD flags)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    send(&input, 1);
}

POINT centre_of(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// OS units grow upwards: on a 768-pixel screen at 96 dpi, y 0 becomes 1440 and y 768 becomes 0.
POINT os_units(POINT screen)
{
    return {display_x_from_pixels(screen.x), display_y_from_screen(screen.y)};
}

}  // namespace desk
