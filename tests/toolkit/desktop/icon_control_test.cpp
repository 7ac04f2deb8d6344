// The abx icon control used as a person uses it: real presses through the system's input
// queue into icons of a test template, delivered by the toolkit's loop, with the click
// events, the pressed display, auto-repeat timing, texts, pointer shapes and the state word
// read back; and the icon operations on edit fields, combo boxes and buttons.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/desktop/event.h"
#include "toolkit/desktop/icon_control.h"
#include "toolkit/desktop/pointer.h"
#include "toolkit/desktop/canvas.h"
#include "toolkit/desktop/cursors.h"
#include "toolkit/desktop/plot.h"
#include "toolkit/desktop/desk.h"
#include "toolkit/desktop/icon.h"
#include "toolkit/desktop/template.h"
#include "toolkit/base/validation.h"
#include "toolkit/desktop/window.h"
#include "toolkit/services/sprite_task.h"

namespace {

const int ICONS = 20;   // template number of TestIcons
// Control ids inside the template; the fixture's icon() turns them into window handles with
// GetDlgItem.
enum { BUTTON = 200, LABEL = 201, FIELD = 202, EDIT = 203, COMBO = 204, PUSH = 205,
       DISABLED_ICON = 206, LINK = 207 };

struct Click {
    int32_t buttons;
    int icon;
    DWORD time;
};
// The handlers are plain functions and several wait conditions capture nothing, so what they share
// lives at file level. It outlasts a test, which is why SetUp resets it.
std::vector<Click> clicks;
bool marker_seen;
bool release_on_click;   // the first click's handler takes the pointer away, as a modal box does
// Holds the address of the fixture's window variable rather than the handle, so that a test can
// wait for the variable to become null after the deletion.
HWND *delete_on_click;   // a handler that deletes the window at the click numbered below
size_t delete_at;

// Records the click before acting on it, so clicks.size() already counts the current one:
// delete_at 1 deletes the window inside the very first report. The block is read in full before
// the window goes.
ErrorBlock *on_click(void *, void *, const PointerBlock *p)
{
    clicks.push_back({p->buttons, p->icon, GetTickCount()});
    if (delete_on_click && clicks.size() == delete_at) {
        EXPECT_EQ(window_delete(delete_on_click), nullptr);
    }
    if (release_on_click && clicks.size() == 1)
        ReleaseCapture();
    return nullptr;
}

POINT marker;   // where the pointer goes last, in OS units

// Looks for one exact position, in the same OS units as marker, so movements left over from
// earlier steps don't count as the awaited one.
ErrorBlock *on_moved(void *, void *, const PointerBlock *p)
{
    if (p->x == marker.x && p->y == marker.y)
        marker_seen = true;
    return nullptr;
}

class Icons : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The entry with number 0 and null pointers ends the table.
        static TemplateEntry table[] = {{ICONS, nullptr, "TestIcons"}, {0, nullptr, nullptr}};
        static TemplateLink link;
        desk::start();
        EXPECT_EQ(template_load(nullptr, nullptr, table, &link), nullptr);
        // The task's sprite area serves the whole process, so it is created and loaded only when
        // there is none yet.
        if (!sprite_area_task()) {
            EXPECT_EQ(sprite_area_create(), nullptr);
            EXPECT_EQ(sprite_load_all(nullptr, "Sprites.spr"), nullptr);
        }
        // A test that stopped at a failed assertion may have left delete_on_click pointing into a
        // fixture that no longer exists, so the switches are cleared before a window can report
        // clicks.
        clicks.clear();
        delete_on_click = nullptr;
        release_on_click = false;
        open();
        ASSERT_NE(window, nullptr);
    }

    // In the top left corner, on top: away from the centre, where windows and message boxes
    // of programs that other tests start appear.
    void open()
    {
        window = desk::open(ICONS);
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE);
        EXPECT_EQ(event_register_click(on_click, window, nullptr), nullptr);
        EXPECT_EQ(event_register(EVENT_POINTER_MOVED, 0, window, nullptr, event_handler(on_moved),
                                 nullptr), nullptr);
    }

    void TearDown() override
    {
        // The window may already be gone here, after the test whose handler deletes it. A null
        // handle must therefore be accepted without an error.
        EXPECT_EQ(window_delete(&window), nullptr);
        EXPECT_EQ(GetCapture(), nullptr);
    }

    HWND icon(int id) { return GetDlgItem(window, id); }

    // The whole validation string, bypassing the control's own text handling.
    void set_string(int id, const char *string)
    {
        // Going straight to DefWindowProcA replaces all of the string, commands included.
        // SetWindowTextA would reach the control, which changes only the argument of the text
        // command.
        DefWindowProcA(icon(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(string));
    }
    std::string raw_string(int id)
    {
        // Holds 1023 characters and the terminator, so a longer string would come back cut at its
        // end.
        char text[1024] = "";
        DefWindowProcA(icon(id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        return text;
    }
    // The control keeps its state word at offset 0 of its extra window bytes.
    uint32_t state(int id) { return static_cast<uint32_t>(GetWindowLongA(icon(id), 0)); }

    // Moves the pointer to an empty part of the window and waits until that movement has
    // been delivered, and with it everything sent before. The pointer, unlike the keyboard,
    // stays with this window when another program takes the focus.
    bool settle()
    {
        RECT r;
        GetWindowRect(window, &r);
        // The x position cycles through 8 to 11 pixels from the right edge, so two calls in a row
        // never aim at the same point and the second still causes a movement.
        POINT at = {r.right - 8 - (settles++ % 4), r.bottom - 8};
        POINT os = desk::os_units(at);
        // Marker and flag must be set before the pointer moves. Otherwise the movement could be
        // compared with the old marker, or its flag wiped after it arrived.
        marker = os;
        marker_seen = false;
        desk::move_to(at);
        return desk::pump_until([] { return marker_seen; });
    }
    int settles = 0;
    void pump_for(int ms)
    {
        // The condition is never true, so the loop keeps delivering messages for the whole time.
        // This is how the tests show that something does not happen.
        desk::pump_until([] { return false; }, ms);
    }

    HWND window = nullptr;
};

// The first four values index the flags table in play. MOVE_OFF has no entry there and must stay
// last.
enum Step { LEFT_DOWN, LEFT_UP, RIGHT_DOWN, RIGHT_UP, MOVE_OFF };

// Carries out the steps without checking for their effects; callers follow it with settle() before
// they look at the clicks.
void play(const std::vector<Step> &steps, POINT at, POINT off)
{
    static const DWORD flags[] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP,
                                  MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP};
    desk::move_to(at);
    for (Step step : steps) {
        if (step == MOVE_OFF)
            desk::move_to(off);
        else
            desk::button(flags[step]);
    }
}

}  // namespace

TEST_F(Icons, ClickFlagsDecideWhichPressesAreReported)
{
    const std::vector<Step> click = {LEFT_DOWN, LEFT_UP};
    const std::vector<Step> twice = {LEFT_DOWN, LEFT_UP, LEFT_DOWN, LEFT_UP};
    const std::vector<Step> off = {LEFT_DOWN, MOVE_OFF, LEFT_UP};
    const std::vector<Step> right = {RIGHT_DOWN, RIGHT_UP};
    const std::vector<Step> right_twice = {RIGHT_DOWN, RIGHT_UP, RIGHT_DOWN, RIGHT_UP};
    // Each row gives a validation string, the input and the exact reports in order. With \K1 a
    // press moved off the icon still counts, while \KR1 reports nothing unless the release is over
    // the icon. Two quick clicks on \K12 give a select and then a double. The steps are held by
    // reference, so the vectors above must outlive the table.
    struct Case {
        const char *string;
        const std::vector<Step> &steps;
        std::vector<int32_t> buttons;
    } cases[] = {
        {"\\K1", click, {POINTER_SELECT}},
        {"\\K1", twice, {POINTER_SELECT}},
        {"\\K1", off, {POINTER_SELECT}},
        {"\\K1", right, {POINTER_ADJUST}},
        {"\\KR1", click, {POINTER_SELECT}},
        {"\\KR1", twice, {POINTER_SELECT}},
        {"\\KR1", off, {}},
        {"\\K2", click, {}},
        {"\\K2", twice, {POINTER_SELECT_DOUBLE}},
        {"\\K2", right_twice, {POINTER_ADJUST_DOUBLE}},
        {"\\KR2", twice, {POINTER_SELECT_DOUBLE}},
        {"\\KR2", off, {}},
        {"\\K12", twice, {POINTER_SELECT, POINTER_SELECT_DOUBLE}},
        {"\\K1R2", twice, {POINTER_SELECT, POINTER_SELECT_DOUBLE}},
        {"\\KD", click, {}},
        {"\\KD", off, {POINTER_SELECT_DRAG}},
        {"\\KD1", right, {POINTER_ADJUST}},
        {"\\C\\sno flags", twice, {}},
    };
    RECT r;
    GetWindowRect(icon(BUTTON), &r);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.string);
        set_string(BUTTON, c.string);
        clicks.clear();
        // A new place each time, so that one case's last press and the next one's first make
        // no double click.
        POINT at = {r.left + 6 + 7 * (n % 10), r.top + 6 + 12 * (n / 10)};
        n++;
        play(c.steps, at, {r.right + 40, r.bottom + 40});
        // Without this wait, a late report of this case would be counted in the next one.
        ASSERT_TRUE(settle());
        std::vector<int32_t> buttons;
        for (const Click &k : clicks) {
            buttons.push_back(k.buttons);
            EXPECT_EQ(k.icon, BUTTON);
        }
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(state(BUTTON) & ICON_PRESSED, 0u);
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(Icons, APressShowsPressedWhileThePointerIsOverTheIcon)
{
    set_string(BUTTON, "\\K1");
    RECT r;
    GetWindowRect(icon(BUTTON), &r);
    desk::move_to({r.left + 10, r.top + 10});
    desk::button(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(desk::pump_until([&] { return (state(BUTTON) & ICON_PRESSED) != 0; }));
    // The capture lets the icon go on seeing the pointer outside its own area, which the next two
    // steps depend on.
    EXPECT_EQ(GetCapture(), icon(BUTTON));
    desk::move_to({r.right + 30, r.top + 10});
    EXPECT_TRUE(desk::pump_until([&] { return (state(BUTTON) & ICON_PRESSED) == 0; }));
    desk::move_to({r.left + 12, r.top + 10});
    EXPECT_TRUE(desk::pump_until([&] { return (state(BUTTON) & ICON_PRESSED) != 0; }));
    desk::button(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(settle());
    EXPECT_EQ(state(BUTTON) & ICON_PRESSED, 0u);
}

TEST_F(Icons, AutoRepeatReportsAtOnceThenAfterTheDelayAtTheRateUntilRelease)
{
    set_string(BUTTON, "\\KA");
    RECT r;
    GetWindowRect(icon(BUTTON), &r);
    desk::move_to({r.left + 10, r.top + 10});
    // Taken before the press is sent, so the first interval includes the delivery. The differences
    // are unsigned and stay right if the tick count wraps round.
    DWORD start = GetTickCount();
    desk::button(MOUSEEVENTF_LEFTDOWN);
    // Six reports give one initial delay and at least four intervals at the repeat rate.
    ASSERT_TRUE(desk::pump_until([] { return clicks.size() >= 6; }, 3000));
    EXPECT_LT(clicks[0].time - start, 300u);
    DWORD delay = clicks[1].time - clicks[0].time;
    EXPECT_GE(delay, 450u);
    EXPECT_LE(delay, 1200u);
    // Starts at 2 because the gap between the first two reports is the delay. Reports at 0, 500
    // and 600 ms would give a delay of 500 and a first interval of 100. The bounds are wide
    // because tick counts are coarse and a busy machine delivers late.
    for (size_t i = 2; i < clicks.size(); i++) {
        EXPECT_GE(clicks[i].time - clicks[i - 1].time, 50u) << i;
        EXPECT_LE(clicks[i].time - clicks[i - 1].time, 400u) << i;
    }
    for (const Click &k : clicks)
        EXPECT_EQ(k.buttons, POINTER_SELECT);
    // Off the icon the reports stop, and come back with the pointer.
    desk::move_to({r.right + 30, r.top + 10});
    // Lets the movement off the icon and any report already on its way arrive before the count is
    // taken.
    desk::pump_until([] { return false; }, 150);
    size_t before = clicks.size();
    pump_for(500);
    EXPECT_EQ(clicks.size(), before);
    desk::move_to({r.left + 10, r.top + 10});
    EXPECT_TRUE(desk::pump_until([&] { return clicks.size() >= before + 2; }, 2000));
    // None after the release.
    desk::button(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(settle());
    // Counted after settle(), when the release has certainly been delivered, so any growth from
    // here on would come from a repeat still running.
    size_t released = clicks.size();
    pump_for(500);
    EXPECT_EQ(clicks.size(), released);
}

TEST_F(Icons, AHandlerThatDeletesTheWindowDuringAPressLeavesNothingRunning)
{
    // The three rows delete the window in the report made at the press, in a repeat while the
    // button is held, and in the report made at the release.
    struct Case {
        const char *string;
        size_t at;   // the click whose handler deletes the window
    } cases[] = {{"\\KA1", 1}, {"\\KA", 2}, {"\\KR1", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.string);
        // The previous case left window null, so each later case opens a window of its own.
        if (!window)
            open();
        set_string(BUTTON, c.string);
        clicks.clear();
        delete_on_click = &window;
        delete_at = c.at;
        RECT r;
        GetWindowRect(icon(BUTTON), &r);
        desk::move_to({r.left + 10, r.top + 10});
        desk::button(MOUSEEVENTF_LEFTDOWN);
        // Index 3 is the '1' of \KA1 and \KR1, but the terminator of \KA. There the button stays
        // down, since a release would end the repeats before the second click.
        if (c.string[3] == '1')
            desk::button(MOUSEEVENTF_LEFTUP);
        ASSERT_TRUE(desk::pump_until([] { return !*delete_on_click; }, 3000));
        // Long enough for a surviving repeat to report again, which would push the count past c.at
        // below.
        pump_for(800);
        // Lets go of the button still held in the \KA case, so that the next case starts with it
        // up.
        desk::button(MOUSEEVENTF_LEFTUP);
        pump_for(100);
        EXPECT_EQ(clicks.size(), c.at);
        EXPECT_EQ(GetCapture(), nullptr);
        delete_on_click = nullptr;
    }
}

TEST_F(Icons, AHandlerThatTakesThePointerAwayEndsThePress)
{
    set_string(BUTTON, "\\KA1");
    release_on_click = true;
    RECT r;
    GetWindowRect(icon(BUTTON), &r);
    desk::move_to({r.left + 10, r.top + 10});
    desk::button(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(desk::pump_until([] { return !clicks.empty(); }));
    // Moving over the icon with the button still down must not revive the press, although the
    // pointer is where a held press would repeat.
    desk::move_to({r.left + 12, r.top + 11});
    pump_for(900);
    EXPECT_EQ(clicks.size(), 1u);
    EXPECT_EQ(state(BUTTON) & ICON_PRESSED, 0u);
    desk::button(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(settle());
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(Icons, TheTextIsTheArgumentOfTheTextCommand)
{
    char text[64];
    GetWindowTextA(icon(LABEL), text, sizeof text);
    EXPECT_STREQ(text, "Primary");

    SetWindowTextA(icon(FIELD), "C:\\Data");
    // Only the part after \s is replaced; the commands before it keep their places. The backslash
    // is doubled in the stored string and reads back as a single one.
    EXPECT_EQ(raw_string(FIELD), "\\V\\R\\g0x01\\k0xFFFFFF01\\F\\sC:\\\\Data");
    icon_get_text(window, FIELD, text, sizeof text);
    EXPECT_STREQ(text, "C:\\Data");

    // Cut to the caller's buffer; a zero size writes nothing.
    SetWindowTextA(icon(FIELD), "abcdefghijklmnopqrst");
    memset(text, 'x', sizeof text);
    // A size of 10 leaves room for nine characters and the terminator, and the return value
    // doesn't count the terminator.
    EXPECT_EQ(SendMessageA(icon(FIELD), WM_GETTEXT, 10, reinterpret_cast<LPARAM>(text)), 9);
    EXPECT_STREQ(text, "abcdefghi");
    memset(text, 'x', sizeof text);
    EXPECT_EQ(SendMessageA(icon(FIELD), WM_GETTEXT, 0, reinterpret_cast<LPARAM>(text)), 0);
    EXPECT_EQ(text[0], 'x');

    // Without a text command the string stays as it was, and reads as empty.
    std::string before = raw_string(BUTTON);
    SetWindowTextA(icon(BUTTON), "ignored");
    EXPECT_EQ(raw_string(BUTTON), before);
    GetWindowTextA(icon(BUTTON), text, sizeof text);
    EXPECT_STREQ(text, "");

    // A text too long for the string keeps its end.
    std::string path = "C:\\" + std::string(1100, 'd') + "\\leaf.txt";
    SetWindowTextA(icon(FIELD), path.c_str());
    std::string stored = raw_string(FIELD);
    EXPECT_EQ(stored.size(), 1023u);
    // The size alone doesn't tell which end was cut, as raw_string stops at 1023 characters too.
    // The last ten characters show that the file name survived, with its backslash doubled.
    EXPECT_EQ(stored.substr(stored.size() - 10), "\\\\leaf.txt");
}

TEST_F(Icons, StateWordFollowsEnablingFocusAndSelection)
{
    EXPECT_NE(state(DISABLED_ICON) & ICON_DISABLED, 0u);
    // EnableWindow and SetFocus send their messages directly to the window, so the state word can
    // be read at once without running the loop.
    EnableWindow(icon(DISABLED_ICON), TRUE);
    EXPECT_EQ(state(DISABLED_ICON) & ICON_DISABLED, 0u);
    EnableWindow(icon(DISABLED_ICON), FALSE);
    EXPECT_NE(state(DISABLED_ICON) & ICON_DISABLED, 0u);

    icon_control_set_selected(window, BUTTON, true);
    EXPECT_NE(state(BUTTON) & ICON_SELECTED, 0u);
    icon_control_set_selected(window, BUTTON, false);
    EXPECT_EQ(state(BUTTON) & ICON_SELECTED, 0u);

    SetFocus(icon(BUTTON));
    EXPECT_NE(state(BUTTON) & ICON_FOCUSED, 0u);
    SetFocus(window);
    EXPECT_EQ(state(BUTTON) & ICON_FOCUSED, 0u);
}

// With the focus, an icon is a push button for the dialog manager: the default one while it
// has the focus, pressed by Space and Return when it reports clicks.
TEST_F(Icons, TheKeyboardPressesAFocusedIconAsAButton)
{
    struct Case {
        const char *string;
        WORD key;
        size_t clicks;
    } cases[] = {
        {"\\K1", VK_SPACE, 1},
        {"\\K1", VK_RETURN, 1},
        {"\\C\\sno flags", VK_SPACE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.string) + (c.key == VK_SPACE ? " Space" : " Return"));
        set_string(BUTTON, c.string);
        // With TRUE as the last argument the first is the handle of the control to focus. Unlike a
        // bare SetFocus, this message also makes the dialog manager update the default button,
        // which the next line checks.
        SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(icon(BUTTON)), TRUE);
        EXPECT_EQ(SendMessageA(icon(BUTTON), WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
        clicks.clear();
        desk::key(c.key);
        // An expected click ends the wait as soon as it comes. For an icon that reports none there
        // is nothing to wait for, so the loop runs for a fixed time.
        if (c.clicks)
            EXPECT_TRUE(desk::pump_until([] { return !clicks.empty(); }));
        else
            pump_for(500);
        // Stops the test on a wrong count, because clicks[0] is read next.
        ASSERT_EQ(clicks.size(), c.clicks);
        if (c.clicks) {
            EXPECT_EQ(clicks[0].icon, BUTTON);
            EXPECT_EQ(clicks[0].buttons, POINTER_SELECT);
        }
        EXPECT_EQ(state(BUTTON) & ICON_PRESSED, 0u);
        SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(icon(EDIT)), TRUE);
        EXPECT_EQ(SendMessageA(icon(BUTTON), WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
    }
}

TEST_F(Icons, ThePointerShapeComesFromThePCommandUnlessTheBusyPointerIsOn)
{
    // Cursors loaded this way are shared: loading the same one again gives the same handle, so
    // handles can be compared directly.
    HCURSOR hand = LoadCursorA(GetModuleHandleA(nullptr), "HAND");
    ASSERT_NE(hand, nullptr);
    RECT link, button;
    GetWindowRect(icon(LINK), &link);
    GetWindowRect(icon(BUTTON), &button);
    desk::move_to({link.left + 5, link.top + 5});
    EXPECT_TRUE(desk::pump_until([&] { return GetCursor() == hand; }));
    desk::move_to({button.left + 5, button.top + 5});
    EXPECT_TRUE(desk::pump_until([&] { return GetCursor() == LoadCursorA(nullptr, IDC_ARROW); }));
    cursors_hourglass_on();
    // Back over the link, where the hand would show if the busy pointer did not take precedence.
    desk::move_to({link.left + 7, link.top + 6});
    pump_for(200);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
    cursors_hourglass_off();
}

TEST_F(Icons, TheCaretGoesWhereTheIconOperationsPutIt)
{
    icon_set_text(window, EDIT, "abc");
    EXPECT_EQ(icon_place_caret_at_end(window, EDIT), nullptr);
    // Start values that differ from the expected 3, so a call that writes nothing is noticed.
    DWORD from = 9, to = 9;
    SendMessageA(icon(EDIT), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 3u);
    EXPECT_EQ(to, 3u);
    CaretBlock caret;
    icon_get_caret(&caret);
    EXPECT_EQ(caret.window, window);
    EXPECT_EQ(caret.icon, EDIT);
    EXPECT_EQ(caret.index, 3);
    EXPECT_EQ(caret.selection_end, 3);

    // A button has no text position: the operation only moves the focus, and the caret block then
    // gives the icon with index -1.
    EXPECT_EQ(icon_place_caret_at_end(window, PUSH), nullptr);
    EXPECT_EQ(GetFocus(), icon(PUSH));
    icon_get_caret(&caret);
    EXPECT_EQ(caret.icon, PUSH);
    EXPECT_EQ(caret.index, -1);

    icon_set_text(window, COMBO, "hello");
    EXPECT_EQ(icon_set_caret(window, COMBO, 0, 0, -1, 2), nullptr);
    icon_get_caret(&caret);
    EXPECT_EQ(caret.icon, COMBO);
    EXPECT_EQ(caret.index, 2);

    // No icon has this id, so an error block comes back and the caret stays in the combo box.
    ErrorBlock *e = icon_set_caret(window, 999, 0, 0, -1, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_CONTROL_ID_NOT_FOUND);

    // Icon -1 stands for the window itself having the focus. With no focus at all, further down,
    // the window field is -1 instead.
    EXPECT_EQ(icon_set_caret(window, -1, 0, 0, -1, 0), nullptr);
    icon_get_caret(&caret);
    EXPECT_EQ(caret.window, window);
    EXPECT_EQ(caret.icon, -1);
    SetFocus(nullptr);
    icon_get_caret(&caret);
    EXPECT_EQ(caret.window, reinterpret_cast<HWND>(-1));
}

TEST_F(Icons, TextsSetFormattedAndReadIntoTheSharedBuffer)
{
    const char *first;
    const char *second;
    icon_set_text(window, EDIT, "one");
    icon_get_text_shared(window, EDIT, &first);
    icon_set_text(window, COMBO, "two");
    icon_get_text_shared(window, COMBO, &second);
    // Both reads return the same buffer, so the second overwrites the first and the earlier
    // pointer now shows "two". A caller that needs a text for longer must copy it.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "two");

    std::string long_text(1500, 'x');
    icon_set_text_format(window, EDIT, "%d %s", 42, long_text.c_str());
    const char *text;
    icon_get_text_shared(window, EDIT, &text);
    // "42 " and 1500 characters make 1503, cut to 1023. Here the beginning is kept, unlike a long
    // text set on an icon.
    EXPECT_EQ(strlen(text), 1023u);
    EXPECT_EQ(std::string(text, 3), "42 ");
}

// The icons painted on the screen: the button's sprite where the alignment puts it, and a
// disabled icon greyed. The sprite is plotted again over a copy of what the screen shows, in
// a bitmap of the screen's own depth, and must change nothing there. With TF_ICON_SHOT set
// the window stays up that many seconds, for a screenshot.
TEST_F(Icons, IconsPaintOnTheScreen)
{
    icon_control_set_selected(window, BUTTON, true);
    // Gives the loop time to paint, since the pixels are read from the screen itself.
    pump_for(200);
    if (const char *shot = getenv("TF_ICON_SHOT"))
        pump_for(atoi(shot) * 1000);
    SpriteArea *area = sprite_area_task();
    ASSERT_NE(area, nullptr);
    struct Case {
        int id;
        const char *sprite;
        bool greyed, centred;
    } cases[] = {{BUTTON, "pgright", false, true}, {DISABLED_ICON, "pgright", true, false}};
    COLORREF f = GetSysColor(COLOR_BTNFACE);
    // GetSysColor has red in the lowest byte, while the canvas pixels compared below have it
    // third. Swapping the outer bytes turns 0x00F0C8A0 into 0x00A0C8F0.
    uint32_t face = (f & 0xFF) << 16 | (f & 0xFF00) | (f >> 16 & 0xFF);
    HDC screen = GetDC(nullptr);
    for (const Case &c : cases) {
        RECT r;
        GetWindowRect(icon(c.id), &r);
        int w, h;
        const SpriteHeader *s = sprite_find(area, c.sprite);
        sprite_size(s, &w, &h, nullptr);
        // The two halves are rounded down separately: an icon 100 wide and a sprite 33 wide give
        // 50 - 16 = 34, where halving the difference would give 33. One pixel of error would make
        // the comparison fail.
        int x = r.left + (r.right - r.left) / 2 - w / 2;
        int y = r.top + (c.centred ? (r.bottom - r.top) / 2 - h / 2 : 0);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP copy = CreateCompatibleBitmap(screen, w, h);
        HGDIOBJ previous = SelectObject(memory, copy);
        BitBlt(memory, 0, 0, w, h, screen, x, y, SRCCOPY);
        Canvas before(w, h, 0), after(w, h, 0);
        BitBlt(before.dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
        // Where the sprite is opaque it must find its own pixels, and where it is transparent the
        // background stays, so a correctly painted icon comes out unchanged.
        EXPECT_EQ(plot_sprite(s, memory, 0, 0, c.greyed), nullptr);
        BitBlt(after.dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
        int differ = 0, plain = 0;
        for (int yy = 0; yy < h; yy++)
            for (int xx = 0; xx < w; xx++) {
                differ += before.at(xx, yy) != after.at(xx, yy);
                // Counts the bare button face in the first copy. Replotting a sprite with nothing
                // visible would also change nothing, so at least half the area must differ from
                // the face.
                plain += before.at(xx, yy) == face;
            }
        EXPECT_EQ(differ, 0) << c.id;
        EXPECT_LT(plain, w * h / 2) << c.id;   // something was painted there at all
        // A bitmap can't be deleted while it is selected into a device context, so the previous
        // one goes back first.
        SelectObject(memory, previous);
        DeleteObject(copy);
        DeleteDC(memory);
    }
    ReleaseDC(nullptr, screen);
}
