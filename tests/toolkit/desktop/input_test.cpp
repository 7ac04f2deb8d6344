// Real input through the system's queue into windows made from the test templates, delivered
// by the toolkit's own loop: clicks, double clicks and drags as pointer blocks; key codes
// with modifiers; dialog navigation after the key handlers had their say; pointer shapes.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "toolkit/desktop/event.h"
#include "toolkit/desktop/pointer.h"
#include "toolkit/desktop/cursors.h"
#include "toolkit/desktop/menu.h"
#include "toolkit/desktop/desk.h"
#include "toolkit/desktop/window.h"

namespace {

// One event as a handler saw it. The position defaults to 0, so the tables of expected events can
// leave it out.
struct Seen {
    int code;
    int32_t value;  // buttons or key code
    int icon;
    int x = 0, y = 0;
    bool operator==(const Seen &o) const
    {
        // The position is not compared; the button test checks it separately.
        return code == o.code && value == o.value && icon == o.icon;
    }
};

// Lets gtest print the events when a comparison fails. The stream keeps std::hex once set, so
// std::dec is restored before the icon number.
std::ostream &operator<<(std::ostream &out, const Seen &s)
{
    return out << "{" << s.code << ", 0x" << std::hex << s.value << std::dec << ", " << s.icon
               << "}";
}

// The handlers are plain functions registered without data of their own, so they share their
// results through these variables, which SetUp resets before each test.
std::vector<Seen> seen;
bool marker_seen;
int32_t claim_key;

// Copies the fields out of the block, so nothing here depends on how long the block lives.
ErrorBlock *on_click(void *, void *, const PointerBlock *p)
{
    seen.push_back({EVENT_CLICK, p->buttons, p->icon, p->x, p->y});
    return nullptr;
}

ErrorBlock *on_key(void *, void *, int icon, int32_t *key)
{
    // The marker is handled first and never recorded, so tests see only their own keys. It is
    // claimed to keep it from going on to the window. The match is exact, so no modifier may be
    // held when it is sent.
    if (*key == (KEY_VIRTUAL | desk::MARKER_KEY)) {
        marker_seen = true;
        *key = KEY_CLAIMED;
        return nullptr;
    }
    // Recorded before the claim, because claiming overwrites the code.
    seen.push_back({EVENT_KEY, *key, icon, 0, 0});
    if (*key == claim_key)
        *key = KEY_CLAIMED;
    return nullptr;
}

// A test opens a window, sends input, calls settle so that the handlers run, and then looks at
// what they recorded. TearDown deletes the window last opened.
class Input : public ::testing::Test {
protected:
    void SetUp() override
    {
        desk::start();
        seen.clear();
        marker_seen = false;
        claim_key = 0;
    }

    void TearDown() override
    {
        EXPECT_EQ(window_delete(&window), nullptr);
    }

    // Puts the new handle into window, so an earlier window must have been deleted before this is
    // called a second time in a test.
    HWND open(int number)
    {
        window = desk::open(number);
        EXPECT_EQ(event_register_click(on_click, window, nullptr), nullptr);
        EXPECT_EQ(event_register_key(on_key, window, nullptr), nullptr);
        return window;
    }

    // Sends the marker and waits until everything sent before it has been delivered.
    bool settle()
    {
        // Cleared before the key is sent, or the marker of an earlier call would end the wait at
        // once. The result is false if the marker never came, so what was recorded may be
        // incomplete.
        marker_seen = false;
        desk::key(desk::MARKER_KEY);
        return desk::pump_until([] { return marker_seen; });
    }

    int focus_icon()
    {
        HWND focus = GetFocus();
        // Uses the numbering of the events: -1 for the window itself, otherwise the control's
        // number. With no focus at all GetDlgCtrlID gives 0.
        return focus == window ? -1 : GetDlgCtrlID(focus);
    }

    HWND window = nullptr;
};

// The first four values index the flags table in the button test, so their order must match it.
// MOVE and STAY have no entry there and are dealt with before the lookup.
enum Step { LEFT_DOWN, LEFT_UP, RIGHT_DOWN, RIGHT_UP, MOVE, STAY };

}  // namespace

TEST_F(Input, ButtonSequencesGiveClicksDoubleClicksAndDrags)
{
    // A press is reported at once, so a drag gives two events: the click at the press, then the
    // drag. The second press of a double click gives the double event alone.
    struct Case {
        const char *name;
        std::vector<Step> steps;
        std::vector<int32_t> buttons;
    } cases[] = {
        {"click", {LEFT_DOWN, LEFT_UP}, {POINTER_SELECT}},
        {"double click", {LEFT_DOWN, LEFT_UP, LEFT_DOWN, LEFT_UP},
         {POINTER_SELECT, POINTER_SELECT_DOUBLE}},
        {"drag", {LEFT_DOWN, MOVE, LEFT_UP}, {POINTER_SELECT, POINTER_SELECT_DRAG}},
        {"right click", {RIGHT_DOWN, RIGHT_UP}, {POINTER_ADJUST}},
        {"right double click", {RIGHT_DOWN, RIGHT_UP, RIGHT_DOWN, RIGHT_UP},
         {POINTER_ADJUST, POINTER_ADJUST_DOUBLE}},
        {"right drag", {RIGHT_DOWN, MOVE, RIGHT_UP}, {POINTER_ADJUST, POINTER_ADJUST_DRAG}},
        // The system's own move message after a press, with the pointer where it was: no drag.
        {"click with a move in place", {LEFT_DOWN, STAY, LEFT_UP}, {POINTER_SELECT}},
    };
    open(desk::PLAIN);
    POINT centre = desk::centre_of(window);
    // Seven cases in steps of 16 run from 40 pixels left of the centre to 56 right of it, so the
    // window must be wide enough for that and for the 12 pixels of a drag.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        // A new place for every case, so no case's last press makes a double click of the
        // next one's first.
        POINT at = {centre.x - 40 + 16 * n++, centre.y};
        desk::move_to(at);
        for (Step step : c.steps) {
            static const DWORD flags[] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP,
                                          MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP};
            if (step == MOVE)
                desk::move_to({at.x + 12, at.y + 5});
            else if (step == STAY) {
                // Posted messages overtake input: the press is delivered first.
                ASSERT_TRUE(settle());
                POINT client = at;
                // The message carries client coordinates while at is on the screen. A copy is
                // converted, since at is still needed for the check of the positions.
                ScreenToClient(window, &client);
                // MK_LBUTTON says that the left button is still down, as a real move during the
                // press would.
                PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.x, client.y));
            } else
                desk::button(flags[step]);
        }
        ASSERT_TRUE(settle());
        std::vector<int32_t> buttons;
        for (const Seen &s : seen)
            buttons.push_back(s.value);
        EXPECT_EQ(buttons, c.buttons);
        // Every event is at the press, the drag's too, in OS units.
        POINT os = desk::os_units(at);
        for (const Seen &s : seen) {
            // The presses land on the window's own area, not on an icon.
            EXPECT_EQ(s.icon, -1);
            EXPECT_EQ(s.x, os.x);
            EXPECT_EQ(s.y, os.y);
        }
        // A press takes the capture, and the release at the end of each case must have given it
        // back, after drags as well as clicks.
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(Input, PointerInfoNamesTheWindowAndIconUnderThePointer)
{
    open(desk::FIELDS);
    // The points are screen pixels, as desk::move_to takes them, while the block reports OS units;
    // hence the conversion in the loop. An icon of -1 means that none is under the pointer.
    struct Case {
        const char *name;
        POINT at;
        void *window;
        int icon;
    } cases[] = {
        {"a field", desk::centre_of(GetDlgItem(window, 101)), window, 101},
        {"the window's own area", {desk::centre_of(window).x, desk::centre_of(window).y + 60},
         window, -1},
        // The desktop belongs to another process here.
        {"another program's window", {3, 3}, GetDesktopWindow(), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        desk::move_to(c.at);
        // The move is only queued so far; it has to be through before the pointer is asked about.
        ASSERT_TRUE(settle());
        PointerBlock p;
        ASSERT_EQ(pointer_get_info(&p), nullptr);
        EXPECT_EQ(p.window, c.window);
        EXPECT_EQ(p.icon, c.icon);
        EXPECT_EQ(p.buttons, 0);
        POINT os = desk::os_units(c.at);
        EXPECT_EQ(p.x, os.x);
        EXPECT_EQ(p.y, os.y);
    }
}

TEST_F(Input, DeletingAWindowWhileItsButtonIsHeldReleasesThePointer)
{
    open(desk::PLAIN);
    desk::move_to(desk::centre_of(window));
    desk::button(MOUSEEVENTF_LEFTDOWN);
    // The window takes the capture when the press is delivered, not when it is sent. Without this
    // wait the check for the capture would come too early.
    ASSERT_TRUE(settle());
    ASSERT_EQ(GetCapture(), window);
    EXPECT_EQ(window_delete(&window), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    // The button is still down for the system although the window is gone; without this release
    // the next press would not be a fresh one.
    desk::button(MOUSEEVENTF_LEFTUP);
    open(desk::PLAIN);  // and the next press starts afresh
    desk::move_to(desk::centre_of(window));
    desk::button(MOUSEEVENTF_LEFTDOWN);
    desk::button(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(settle());
    // seen is not cleared in between, so entry 0 is the press in the deleted window and entry 1
    // the press in the new one. That must be a plain click, neither a drag nor a double click left
    // over from the first.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].value, POINTER_SELECT);
}

TEST_F(Input, KeysReachTheKeyHandlersFirstThenDialogNavigation)
{
    // Codes with this flag are key presses, those without it characters: the A key gives V | 'A'
    // and then 'a'. In a field the letter goes to the field instead, so the second event is
    // missing there.
    const int32_t V = KEY_VIRTUAL;
    struct Case {
        const char *name;
        int focus;  // icon, -1 for the window itself
        WORD key;
        std::vector<WORD> modifiers;
        // The code that on_key claims, 0 for none. A claimed press goes no further: Tab does not
        // move the focus and Return gives no 13.
        int32_t claim;
        std::vector<Seen> events;
        int focus_after;
    } cases[] = {
        {"a letter in the window", -1, 'A', {}, 0,
         {{EVENT_KEY, V | 'A', -1}, {EVENT_KEY, 'a', -1}}, -1},
        // The modifier keys are keys too.
        {"Shift+Ctrl+F5 in the window", -1, VK_F5, {VK_SHIFT, VK_CONTROL}, 0,
         {{EVENT_KEY, V | KEY_SHIFT | VK_SHIFT, -1},
          {EVENT_KEY, V | KEY_SHIFT | KEY_CTRL | VK_CONTROL, -1},
          {EVENT_KEY, V | KEY_SHIFT | KEY_CTRL | VK_F5, -1}}, -1},
        {"a letter in a field goes to the field", 100, 'A', {}, 0,
         {{EVENT_KEY, V | 'A', 100}}, 100},
        {"Tab moves on", 100, VK_TAB, {}, 0, {{EVENT_KEY, V | VK_TAB, 100}}, 101},
        {"Shift+Tab moves back", 101, VK_TAB, {VK_SHIFT}, 0,
         {{EVENT_KEY, V | KEY_SHIFT | VK_SHIFT, 101}, {EVENT_KEY, V | KEY_SHIFT | VK_TAB, 101}},
         100},
        {"Tab claimed by a handler stays", 100, VK_TAB, {}, V | VK_TAB,
         {{EVENT_KEY, V | VK_TAB, 100}}, 100},
        {"Return in a field", 100, VK_RETURN, {}, 0,
         {{EVENT_KEY, V | VK_RETURN, 100}, {EVENT_KEY, 13, 100}}, 100},
        {"Escape in a field", 101, VK_ESCAPE, {}, 0,
         {{EVENT_KEY, V | VK_ESCAPE, 101}, {EVENT_KEY, 27, 101}}, 101},
        {"Return claimed at key-down gives no 13", 100, VK_RETURN, {}, V | VK_RETURN,
         {{EVENT_KEY, V | VK_RETURN, 100}}, 100},
    };
    open(desk::FIELDS);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One case types a letter into this field. Emptying it each time keeps that letter out of
        // the later text check, which would otherwise find more than the b.
        SetWindowTextA(GetDlgItem(window, 100), "");
        // The focus is set before seen is cleared, so whatever the change itself reports is not
        // counted in the case.
        SetFocus(c.focus < 0 ? window : GetDlgItem(window, c.focus));
        seen.clear();
        claim_key = c.claim;
        // A vector cannot be turned into an initializer list, so each number of modifiers has a
        // branch of its own. A row with three needs another branch, or it would be sent without
        // modifiers.
        std::initializer_list<WORD> none = {};
        if (c.modifiers.size() == 2)
            desk::key(c.key, {c.modifiers[0], c.modifiers[1]});
        else if (c.modifiers.size() == 1)
            desk::key(c.key, {c.modifiers[0]});
        else
            desk::key(c.key, none);
        ASSERT_TRUE(settle());
        EXPECT_EQ(seen, c.events);
        EXPECT_EQ(focus_icon(), c.focus_after);
    }
    // The letter typed into the field arrived there, once.
    SetFocus(GetDlgItem(window, 100));
    // Sent without Shift, so the character that arrives is a small b.
    desk::key('B');
    ASSERT_TRUE(settle());
    char text[16];
    GetWindowTextA(GetDlgItem(window, 100), text, sizeof text);
    EXPECT_STREQ(text, "b");
}

namespace {

// One list for all three kinds of event, so the order between them is checked too. A text change
// has no gain or loss and stores 0; the caret belongs to the window and stores -1 as its icon.
std::vector<std::vector<int>> changes;  // {code, icon, gained}

ErrorBlock *on_text(void *, int icon, void *)
{
    changes.push_back({EVENT_ICON_TEXT, icon, 0});
    return nullptr;
}

ErrorBlock *on_focus(void *, int icon, int gained, void *)
{
    changes.push_back({EVENT_ICON_FOCUS, icon, gained});
    return nullptr;
}

ErrorBlock *on_caret(void *, void *, int32_t gained)
{
    changes.push_back({EVENT_CARET, -1, gained});
    return nullptr;
}

}  // namespace

TEST_F(Input, FieldsReportTextAndFocusChangesAndTheWindowItsCaret)
{
    open(desk::FIELDS);
    EXPECT_EQ(event_register(EVENT_ICON_TEXT, 0, window, nullptr, event_handler(on_text),
                             nullptr), nullptr);
    EXPECT_EQ(event_register(EVENT_ICON_FOCUS, 0, window, nullptr, event_handler(on_focus),
                             nullptr), nullptr);
    EXPECT_EQ(event_register(EVENT_CARET, 0, window, nullptr, event_handler(on_caret),
                             nullptr), nullptr);
    // The window takes the focus first and the list is cleared afterwards, so the caret gained
    // here is left out and the loss in the next step becomes the first entry.
    SetFocus(window);
    changes.clear();
    SetFocus(GetDlgItem(window, 100));
    desk::key('X');
    desk::key(VK_TAB);
    ASSERT_TRUE(settle());
    std::vector<std::vector<int>> want = {
        {EVENT_CARET, -1, 0},       // the window itself lost the focus
        {EVENT_ICON_FOCUS, 100, 1},
        {EVENT_ICON_TEXT, 100, 0},  // typing
        {EVENT_ICON_FOCUS, 100, 0},
        {EVENT_ICON_FOCUS, 101, 1},
    };
    EXPECT_EQ(changes, want);
}

namespace {

std::vector<int32_t> wheel_deltas;

ErrorBlock *on_wheel(void *, void *, int32_t delta, int32_t, int horizontal, int *handled)
{
    // Scaled so that a horizontal turn cannot pass for a vertical one: -120 would be stored as
    // -120000.
    wheel_deltas.push_back(horizontal ? delta * 1000 : delta);
    *handled = 1;
    return nullptr;
}

}  // namespace

TEST_F(Input, TheWheelReachesTheWindowsHandler)
{
    open(desk::PLAIN);
    EXPECT_EQ(event_register(EVENT_WHEEL, 0, window, nullptr, event_handler(on_wheel),
                             nullptr), nullptr);
    // Windows can send the wheel to the window under the pointer rather than the one with the
    // focus, so the pointer is put there first.
    desk::move_to(desk::centre_of(window));
    wheel_deltas.clear();
    INPUT turn = {};
    turn.type = INPUT_MOUSE;
    turn.mi.dwFlags = MOUSEEVENTF_WHEEL;
    // The field is unsigned, so -120 goes in as 0xFFFFFF88 and must reach the handler as a
    // negative number again.
    turn.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
    SendInput(1, &turn, sizeof turn);
    ASSERT_TRUE(settle());
    EXPECT_EQ(wheel_deltas, (std::vector<int32_t>{-WHEEL_DELTA}));
}

TEST_F(Input, ReturnPressesTheDefaultButtonAndSpaceTheCheckBox)
{
    open(desk::DEFAULT);
    SetFocus(GetDlgItem(window, 100));
    desk::key(VK_RETURN);
    ASSERT_TRUE(settle());
    // Exactly two events: the press of Return and the click it causes. Unlike in the window
    // without a default button, no 13 follows.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (Seen{EVENT_KEY, KEY_VIRTUAL | VK_RETURN, 100}));
    EXPECT_EQ(seen[1], (Seen{EVENT_CLICK, POINTER_SELECT, 110}));
    // Deleted before the next open, which overwrites the handle.
    EXPECT_EQ(window_delete(&window), nullptr);

    open(desk::FIELDS);
    SetFocus(GetDlgItem(window, 102));
    seen.clear();
    desk::key(VK_SPACE);
    ASSERT_TRUE(settle());
    EXPECT_EQ(SendDlgItemMessageA(window, 102, BM_GETCHECK, 0, 0), BST_CHECKED);
    ASSERT_FALSE(seen.empty());
    // Only the last event is compared, since the press of the space bar is reported ahead of the
    // click.
    EXPECT_EQ(seen.back(), (Seen{EVENT_CLICK, POINTER_SELECT, 102}));
}

TEST_F(Input, NavigationWorksInAWindowWithAMenuBar)
{
    // The list and the registration are static because the test does not undo the registration,
    // which may go on referring to them after it returns.
    static MenuEntry menus[] = {
        {71, "TestMenu", nullptr, 0, 0, 0, nullptr, nullptr},
        {-1, nullptr, nullptr, 0, 0, 0, nullptr, nullptr},
    };
    static MenuRegistration registration;
    ASSERT_EQ(menu_register(nullptr, "Menus", menus, &registration), nullptr);
    open(desk::FIELDS);
    ASSERT_EQ(menu_attach(window, 71), nullptr);
    // Makes sure that the menu bar is really there; otherwise this would only repeat the
    // navigation test without one.
    ASSERT_NE(GetMenu(window), nullptr);
    SetFocus(GetDlgItem(window, 100));
    desk::key(VK_TAB);
    desk::key(VK_RETURN);
    ASSERT_TRUE(settle());
    // Tab has moved on from 100 before Return is handled, so the 13 below comes from 101.
    EXPECT_EQ(focus_icon(), 101);
    EXPECT_EQ(seen.back(), (Seen{EVENT_KEY, 13, 101}));
}

namespace {

int shape_requests;
int shape_to_set = POINTER_SHAPE_ARROW;

// Reads the shape from a variable, so the test can change the answer without registering again.
// The cursor name is passed each time and names a resource that the program does not have.
ErrorBlock *on_shape(void *, void *, const PointerBlock *, int *handled)
{
    shape_requests++;
    pointer_set_shape(shape_to_set, nullptr, "NoSuchCursor");
    *handled = 1;
    return nullptr;
}

}  // namespace

TEST_F(Input, PointerShapesFollowHandlersUntilTheBusyPointerOverridesThem)
{
    open(desk::PLAIN);
    EXPECT_EQ(event_register(EVENT_POINTER_SHAPE, 0, window, nullptr, event_handler(on_shape),
                             nullptr), nullptr);
    // The system's own cursors are shared and loading one again gives the same handle, so handles
    // can be compared with what GetCursor returns.
    HCURSOR beam = LoadCursorA(nullptr, IDC_IBEAM), arrow = LoadCursorA(nullptr, IDC_ARROW),
            wait = LoadCursorA(nullptr, IDC_WAIT);
    POINT centre = desk::centre_of(window);
    int step = 0;
    // The pointer goes to 3 pixels left and right of the centre in turn. Moving to the place where
    // it already is might give no message, and the handler would not be asked.
    auto shape_after_move = [&] {
        desk::move_to({centre.x + (step++ % 2 ? 3 : -3), centre.y});
        settle();
        return GetCursor();
    };
    shape_to_set = 5;  // text
    EXPECT_EQ(shape_after_move(), beam);
    EXPECT_GT(shape_requests, 0);
    shape_to_set = POINTER_SHAPE_RESOURCE;  // a cursor the program does not have: the arrow
    EXPECT_EQ(shape_after_move(), arrow);
    shape_to_set = 5;
    // The calls nest: after two on and one off the busy pointer must still be shown, and the
    // second off ends it.
    cursors_hourglass_on();
    cursors_hourglass_on();
    EXPECT_EQ(shape_after_move(), wait);
    cursors_hourglass_off();
    EXPECT_EQ(shape_after_move(), wait);
    cursors_hourglass_off();
    // Checked before any move, so the handler has not been asked again. The arrow is what ending
    // the busy pointer sets; the beam returns with the next move.
    EXPECT_EQ(GetCursor(), arrow);  // at once
    EXPECT_EQ(shape_after_move(), beam);
    pointer_set_shape(99, nullptr, nullptr);  // out of range: nothing
    // Read without moving the pointer, since a move would have the handler set the beam again and
    // hide a wrong change.
    EXPECT_EQ(GetCursor(), beam);
}
