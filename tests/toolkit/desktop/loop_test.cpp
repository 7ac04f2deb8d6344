// The loop: waiting or idling, the order of its poll events, timers that reach the code that
// started them, characters of any script, dropped files, and the quit path,
// run in a child process whose exit code and output are checked.
#include <gtest/gtest.h>

#include <windows.h>
#include <dde.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/desktop/event.h"
#include "toolkit/desktop/icon.h"
#include "toolkit/base/messages.h"
#include "toolkit/desktop/poll.h"
#include "toolkit/desktop/pointer.h"
#include "toolkit/desktop/task.h"
#include "toolkit/base/timefmt.h"
#include "toolkit/desktop/desk.h"
#include "toolkit/desktop/timer.h"
#include "toolkit/desktop/window.h"
#include "window_search.h"

namespace {

std::vector<std::string> trace;

ErrorBlock *poll_event(void *object)
{
    trace.push_back(static_cast<const char *>(object));
    return nullptr;
}

ErrorBlock *raw(MessageBlock *m, void *, int *, intptr_t *, int *)
{
    if (m->message == WM_APP + 7)
        trace.push_back("message");
    return nullptr;
}

}  // namespace

TEST(Loop, WaitsForAMessageWithoutIdleHandlersAndIdlesWithThem)
{
    desk::start();
    EXPECT_EQ(event_register(EVENT_POLL_STARTING, 0, const_cast<char *>("about to poll"), nullptr,
                             event_handler(poll_event), nullptr), nullptr);
    EXPECT_EQ(event_register(EVENT_POLL_RETURNED, 0, const_cast<char *>("returned"), nullptr,
                             event_handler(poll_event), nullptr), nullptr);
    EXPECT_EQ(event_register(EVENT_RAW_LOOP_ANY, 0, nullptr, nullptr, event_handler(raw),
                             nullptr), nullptr);
    PostThreadMessageA(GetCurrentThreadId(), WM_APP + 7, 0, 0);
    trace.clear();
    poll_turn();  // no idle handler: takes the message
    EXPECT_EQ(trace, (std::vector<std::string>{"about to poll", "returned", "message"}));

    EXPECT_EQ(event_register_null(poll_event, const_cast<char *>("idle")), nullptr);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        ;
    trace.clear();
    poll_turn();  // an idle handler and nothing waiting: one idle turn
    EXPECT_EQ(trace, (std::vector<std::string>{"about to poll", "returned", "idle"}));
    event_deregister_null(poll_event, const_cast<char *>("idle"));
    EXPECT_EQ(event_idle_count(), 0);
}

namespace {

struct Ticks {
    HWND window;
    UINT_PTR id;
    int count;
};

void on_tick(HWND window, UINT_PTR id, void *user)
{
    Ticks *t = static_cast<Ticks *>(user);
    if (t->window == window && t->id == id)
        t->count++;
}

}  // namespace

TEST(Loop, TimerTicksReachTheCodeThatStartedThem)
{
    desk::start();
    HWND window = desk::open(desk::PLAIN);
    Ticks ticks = {window, 77, 0};
    ASSERT_EQ(timer_start(window, 77, 20, on_tick, &ticks), nullptr);
    EXPECT_TRUE(desk::pump_until([&] { return ticks.count >= 3; }));
    timer_stop(window, 77);
    EXPECT_FALSE(timer_dispatch(window, 77));
    ASSERT_EQ(timer_start(window, 78, 20, on_tick, &ticks), nullptr);
    EXPECT_EQ(window_delete(&window), nullptr);  // stops the window's timers
    EXPECT_FALSE(timer_dispatch(ticks.window, 78));
}

namespace {

std::vector<int32_t> keys;
bool marker;

ErrorBlock *on_key(void *, void *, int, int32_t *key)
{
    if (*key == (KEY_VIRTUAL | desk::MARKER_KEY))
        marker = true;
    else if (!(*key & KEY_VIRTUAL))
        keys.push_back(*key);
    return nullptr;
}

// Typed as characters of their own (SendInput Unicode, as an input method gives them).
void type_units(const std::vector<WORD> &units)
{
    for (WORD unit : units) {
        INPUT typed[2] = {};
        for (INPUT &i : typed) {
            i.type = INPUT_KEYBOARD;
            i.ki.wScan = unit;
            i.ki.dwFlags = KEYEVENTF_UNICODE;
        }
        typed[1].ki.dwFlags |= KEYEVENTF_KEYUP;
        SendInput(2, typed, sizeof(INPUT));
    }
}

// Every key sent so far has been delivered.
void settle(void)
{
    marker = false;
    desk::key(desk::MARKER_KEY);
    ASSERT_TRUE(desk::pump_until([] { return marker; }));
}

}  // namespace

TEST(Loop, CharactersArriveOnceAsTheirCodePoints)
{
    desk::start();
    HWND window = desk::open(desk::PLAIN);
    EXPECT_EQ(event_register_key(on_key, window, nullptr), nullptr);
    // Typed: the euro sign, a Latin, a CJK character and an emoji (two UTF-16 units).
    keys.clear();
    type_units({0x20AC, 0xE9, 0x65E5, 0xD83D, 0xDE00});
    settle();
    EXPECT_EQ(keys, (std::vector<int32_t>{0x20AC, 0xE9, 0x65E5, 0x1F600}));

    // Sent as UTF-32: taken as they are, never turned into a second character; a value that
    // is no character is dropped.
    keys.clear();
    for (WPARAM c : {0x20ACu, 0xE9u, 0x4E00u, 0x1F600u, 0xD800u, 0x110000u})
        EXPECT_EQ(SendMessageA(window, WM_UNICHAR, c, 0), 0);
    // Sent in the program's code page (UTF-8): a byte that is no whole character is dropped.
    SendMessageA(window, WM_CHAR, 'a', 0);
    SendMessageA(window, WM_CHAR, 0xC3, 0);
    settle();
    EXPECT_EQ(keys, (std::vector<int32_t>{0x20AC, 0xE9, 0x4E00, 0x1F600, 'a'}));
    event_deregister_key(on_key, window, nullptr);
    EXPECT_EQ(window_delete(&window), nullptr);
}

// An edit field takes whatever is typed, of any script, and gives it back in UTF-8; Tab still
// moves on and the key handlers still see the keys first.
TEST(Loop, EditFieldsTakeEveryCharacterTyped)
{
    desk::start();
    HWND window = desk::open(desk::FIELDS);
    EXPECT_EQ(event_register_key(on_key, window, nullptr), nullptr);
    HWND field = GetDlgItem(window, 100);
    SetFocus(field);
    // Greek, Hebrew, Japanese, an emoji and a Latin letter with its accent.
    type_units({0x395, 0x3BB, 0x5E2, 0x65E5, 0x672C, 0xD83D, 0xDE00, 0xE9});
    settle();
    const std::string typed =
        "\xCE\x95\xCE\xBB\xD7\xA2\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80\xC3\xA9";
    char text[64];
    icon_get_text(window, 100, text, sizeof text);
    EXPECT_EQ(std::string(text), typed);
    desk::key(VK_TAB);
    settle();
    EXPECT_EQ(GetFocus(), GetDlgItem(window, 101));
    event_deregister_key(on_key, window, nullptr);
    EXPECT_EQ(window_delete(&window), nullptr);
}

namespace {

struct Drop {
    std::string path;
    PointerBlock block;
};
std::vector<Drop> drops;

ErrorBlock *on_check(const char *path, int32_t, const PointerBlock *drop, void *, int *accept)
{
    drops.push_back({path, *drop});
    *accept = 0;
    return nullptr;
}

// A drop handle as the shell makes one, its names in UTF-16, in order.
HGLOBAL drop_of(POINT at, const std::vector<std::wstring> &names)
{
    size_t size = sizeof(DROPFILES) + sizeof(wchar_t);
    for (const std::wstring &n : names)
        size += (n.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, size);
    DROPFILES *d = static_cast<DROPFILES *>(GlobalLock(memory));
    d->pFiles = sizeof(DROPFILES);
    d->pt = at;
    d->fWide = TRUE;
    wchar_t *p = reinterpret_cast<wchar_t *>(d + 1);
    for (const std::wstring &n : names) {
        memcpy(p, n.c_str(), (n.size() + 1) * sizeof(wchar_t));
        p += n.size() + 1;
    }
    GlobalUnlock(memory);
    return memory;
}

}  // namespace

// Dropped names come in the program's UTF-8, whatever their script. One longer than 1023
// characters is skipped; so is one that cannot be held exactly (invalid UTF-16 here), which a
// box names.
TEST(Loop, DroppedFilesAreOfferedInOrderAndOverlongNamesSkipped)
{
    desk::start();
    HWND window = desk::open(desk::FIELDS);
    EXPECT_EQ(event_register_data_check(on_check, window, nullptr), nullptr);
    HWND field = GetDlgItem(window, 101);
    RECT r;
    GetWindowRect(field, &r);
    POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    POINT screen = at;
    ScreenToClient(window, &at);
    std::wstring too_long = L"C:\\" + std::wstring(1100, L'x');
    std::string box;
    std::thread answer([&] {
        HWND shown = nullptr;
        fixture::wait_for(
            [&] { return (shown = fixture::box_of(GetCurrentProcessId())) != nullptr; });
        if (!shown)
            return;
        box = fixture::box_text(shown);
        PostMessageA(shown, WM_COMMAND, IDOK, 0);
    });
    drops.clear();
    PostMessageA(window, WM_DROPFILES,
                 reinterpret_cast<WPARAM>(drop_of(at, {L"C:\\one", too_long,
                                                       L"Z:\\\x395\x3BB\\\x65E5 \xD83D\xDE00",
                                                       L"C:\\bad\xD800x", L"C:\\three"})),
                 0);
    desk::pump_until([] { return drops.size() >= 3; });
    answer.join();
    ASSERT_EQ(drops.size(), 3u);
    const char *names[] = {"C:\\one", "Z:\\\xCE\x95\xCE\xBB\\\xE6\x97\xA5 \xF0\x9F\x98\x80",
                           "C:\\three"};
    POINT os = desk::os_units(screen);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(drops[i].path, names[i]);
        EXPECT_EQ(drops[i].block.icon, 101);
        EXPECT_EQ(drops[i].block.window, window);
        EXPECT_EQ(drops[i].block.buttons, 0);
        EXPECT_EQ(drops[i].block.x, os.x);
        EXPECT_EQ(drops[i].block.y, os.y);
    }
    EXPECT_EQ(box, "The dropped name C:\\bad\xEF\xBF\xBDx cannot be held exactly in this system's "
                   "code page, so it was not taken (Windows 10 version 1903 and later hold every "
                   "name)");
    event_deregister_data_check(on_check, window, nullptr);
    EXPECT_EQ(window_delete(&window), nullptr);
}

namespace {

ErrorBlock *on_polling(int32_t, void *, intptr_t, intptr_t)
{
    fprintf(stderr, "polling, running %d\n", task_is_running());
    return nullptr;
}

ErrorBlock *on_quit(MessageBlock *, int *)
{
    fprintf(stderr, "user message 0\n");
    return nullptr;
}

}  // namespace

TEST(LoopDeathTest, QuitRaisesUserMessageZeroAndEndsWithTheCodeGiven)
{
    EXPECT_EXIT(
        {
            desk::start();
            fprintf(stderr, "running %d\n", task_is_running());
            EXPECT_EQ(event_register_broadcast(on_polling, nullptr, BROADCAST_POLLING), nullptr);
            EXPECT_EQ(event_register_message(on_quit, MESSAGE_QUIT), nullptr);
            HWND window = desk::open(desk::PLAIN);
            (void)window;
            poll_quit(3);
            task_run();
        },
        ::testing::ExitedWithCode(3), "running 0\npolling, running 1\nuser message 0\n");
}

namespace {

std::vector<std::pair<UINT, UINT_PTR>> acks;  // status and item of each acknowledgement
bool sender_marker;

LRESULT CALLBACK sender_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_DDE_ACK) {
        UINT_PTR status = 0, item = 0;
        UnpackDDElParam(WM_DDE_ACK, lparam, &status, &item);
        FreeDDElParam(WM_DDE_ACK, lparam);
        acks.push_back({static_cast<UINT>(status), item});
        return 0;
    }
    if (message == WM_APP)
        sender_marker = true;
    return DefWindowProcA(window, message, wparam, lparam);
}

// DDE data whose first word holds the given flags.
HGLOBAL dde_data(WORD flags)
{
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 16);
    *static_cast<WORD *>(GlobalLock(data)) = flags;
    GlobalUnlock(data);
    return data;
}

}  // namespace

TEST(Loop, DDEDataIsAcknowledgedAndDiscardedAndConversationsGetNoAnswer)
{
    desk::start();
    HWND window = desk::open(desk::PLAIN);
    WNDCLASSA c = {};
    c.lpfnWndProc = sender_procedure;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "TestDDESender";
    RegisterClassA(&c);
    HWND sender = CreateWindowA("TestDDESender", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                c.hInstance, nullptr);
    ATOM item = GlobalAddAtomA("TestItem");
    const WORD release = 1 << 13, ack_request = 1 << 15;
    acks.clear();
    PostMessageA(window, WM_DDE_POKE, reinterpret_cast<WPARAM>(sender),
                 PackDDElParam(WM_DDE_POKE, reinterpret_cast<UINT_PTR>(dde_data(release)), item));
    // Data without an acknowledgement request gets none; with one it does.
    PostMessageA(window, WM_DDE_DATA, reinterpret_cast<WPARAM>(sender),
                 PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(dde_data(release)), item));
    PostMessageA(window, WM_DDE_DATA, reinterpret_cast<WPARAM>(sender),
                 PackDDElParam(WM_DDE_DATA,
                               reinterpret_cast<UINT_PTR>(dde_data(release | ack_request)), item));
    EXPECT_TRUE(desk::pump_until([] { return acks.size() >= 2; }));
    ASSERT_EQ(acks.size(), 2u);
    for (auto &a : acks) {
        EXPECT_EQ(a.first, 0x8000u);
        EXPECT_EQ(a.second, item);
    }
    acks.clear();
    EXPECT_EQ(SendMessageA(window, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(sender), 0), 0);
    // Posted messages keep their order: once this arrives, no answer is on its way.
    sender_marker = false;
    PostMessageA(sender, WM_APP, 0, 0);
    ASSERT_TRUE(desk::pump_until([] { return sender_marker; }));
    EXPECT_TRUE(acks.empty());
    GlobalDeleteAtom(item);
    DestroyWindow(sender);
    EXPECT_EQ(window_delete(&window), nullptr);
}

namespace {

// Runs before the event registry exists: a registration fails there, and the hook's error
// ends the start-up.
ErrorBlock *hook(int argument)
{
    fprintf(stderr, "hook %d, registering: %s\n", argument,
            event_register_null(poll_event, nullptr) ? "refused" : "accepted");
    return error_from_format(0, "hook failed");
}

}  // namespace

TEST(LoopDeathTest, StartUpStopsAtTheFirstFailingStepYetSetsTheFormats)
{
    EXPECT_EXIT(
        {
            time_set_formats("%YR", "%MI");
            ErrorBlock *e = task_initialise("Test", nullptr, nullptr, nullptr, hook);
            char date[TIME_TEXT_SIZE];
            time_build_format(date, true, false);
            fprintf(stderr, "%s; messages %s; date format %s; title %s\n", e ? e->text : "none",
                    messages_empty() ? "not loaded" : "loaded", date, task_title());
            exit(0);
        },
        ::testing::ExitedWithCode(0),
        "hook 0, registering: refused\nhook failed; messages not loaded; date format "
        "%CE%YR-%MN-%DY%0; title Test\n");
}
