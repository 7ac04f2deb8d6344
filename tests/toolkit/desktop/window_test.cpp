// Windows made from the test templates: which table wins, templates that failed to load and
// windows the system could not make, geometry read and written in OS units, centring and
// cascading, and deletion, with the window records gone on every path.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "toolkit/desktop/event.h"
#include "toolkit/desktop/taskwin.h"
#include "toolkit/desktop/display.h"
#include "toolkit/desktop/desk.h"
#include "toolkit/desktop/template.h"
#include "toolkit/desktop/window.h"

namespace {

// Walks the linked list afresh on each call, so counts taken before and after a test can be
// compared.
int records(void)
{
    int n = 0;
    for (WindowRecord *r = window_list_first(); r; r = r->next)
        n++;
    return n;
}

// The client area on the screen as the system has it, in OS units.
WindowState client_on_screen(HWND window)
{
    // A client rectangle starts at 0, 0, so its right and bottom are also its width and height.
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    WindowState s = {};
    s.x0 = display_x_from_pixels(origin.x);
    s.x1 = display_x_from_pixels(origin.x + client.right);
    // OS units run upwards: the lower edge on the screen gives y0 and the upper edge gives y1, so
    // y1 - y0 is the height.
    s.y0 = display_y_from_screen(origin.y + client.bottom);
    s.y1 = display_y_from_screen(origin.y);
    return s;
}

// Each test must leave as many window records as it found. The check is in TearDown, which also
// runs after a test body has stopped at a failed ASSERT.
class Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        desk::start();
        // Counted after the start-up, so windows that it may have made belong to the baseline.
        records_before = records();
    }

    void TearDown() override
    {
        EXPECT_EQ(records(), records_before);
    }

    int records_before = 0;
};

}  // namespace

TEST_F(Windows, TheTableRegisteredLastWinsAndBadTemplatesAreErrors)
{
    // Static, as the table and its link stay registered after this test returns. No length is
    // passed; the entry with tag 0 ends the table.
    static TemplateEntry later[] = {
        {desk::PLAIN, nullptr, "TestFields"},
        {desk::MISSING, nullptr, "TestMissing"},
        {0, nullptr, nullptr},
    };
    static TemplateLink link;
    ErrorBlock *e = template_load(nullptr, nullptr, later, &link);
    // One entry fails, yet the table is registered: the PLAIN entry beside it is used just below.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_NE(std::string(e->text).find("(FindResource) (1814) ((TestMissing))"),
              std::string::npos)
        << e->text;

    HWND window = nullptr;
    ASSERT_EQ(window_create(desk::PLAIN, &window), nullptr);
    EXPECT_NE(GetDlgItem(window, 100), nullptr);  // the fields template, not the plain one
    EXPECT_EQ(window_delete(&window), nullptr);

    // Never handed to the system as a null template.
    e = window_create(desk::MISSING, &window);
    ASSERT_NE(e, nullptr);
    // A tag that is in a table but whose template did not load gives error 7 with the template's
    // name; a tag in no table gives ERR_TEMPX with the number.
    EXPECT_EQ(e->number, 7);
    EXPECT_STREQ(e->text, "Template TestMissing not found.");
    e = window_create(99, &window);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_TEMPX);
    EXPECT_STREQ(e->text, "Bad template tag 99.");
    // window_delete had set the handle to null, and neither failed creation wrote to it.
    EXPECT_EQ(window, nullptr);
}

TEST_F(Windows, AWindowTheSystemCannotMakeIsAnErrorAndLeavesNoRecord)
{
    // A made-up value that is not null, so that a failing window_create which cleared the handle
    // would be noticed too. It is compared, never used as a window.
    HWND window = reinterpret_cast<HWND>(0x1234);
    ErrorBlock *e = window_create(desk::BROKEN, &window);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(std::string(e->text).find("(CreateDialogIndirect)"), std::string::npos) << e->text;
    // The system may fail without setting an error code; the text must then be exactly the call
    // and a zero.
    if (e->number == 0)
        EXPECT_STREQ(e->text, "(CreateDialogIndirect) (0)");
    EXPECT_EQ(window, reinterpret_cast<HWND>(0x1234));  // left as it was
}

TEST_F(Windows, StatesReadAndOpenedInOSUnits)
{
    HWND window = nullptr;
    ASSERT_EQ(window_create_titled(desk::PLAIN, "{NAME} test", &window), nullptr);
    char title[64];
    GetWindowTextA(window, title, sizeof title);
    // The {NAME} token in the title given was replaced by the program's name.
    EXPECT_STREQ(title, "Twinfolds test");

    WindowState state;
    ASSERT_EQ(window_get_state(window, &state), nullptr);
    EXPECT_EQ(state.flags & WINDOW_STATE_SHOWN, 0u);  // hidden until first opened
    EXPECT_NE(state.flags & WINDOW_STATE_VALID, 0u);

    ASSERT_EQ(window_open_centred(window, 0), nullptr);
    ASSERT_EQ(window_get_state(window, &state), nullptr);
    // Asks the system directly, so window_get_state is not checked against its own arithmetic.
    WindowState system = client_on_screen(window);
    EXPECT_EQ(state.x0, system.x0);
    EXPECT_EQ(state.x1, system.x1);
    EXPECT_EQ(state.y0, system.y0);
    EXPECT_EQ(state.y1, system.y1);
    EXPECT_NE(state.flags & WINDOW_STATE_SHOWN, 0u);
    const DisplayInfo *d = display_info();
    int w = state.x1 - state.x0, h = state.y1 - state.y0;
    // On a screen 2000 units wide a client area of 600 should start near 700. The margin of 2
    // allows for rounding in the halving and in the conversion from pixels.
    EXPECT_NEAR(state.x0, (d->screen_width_os - w) / 2, 2);
    EXPECT_NEAR(state.y0, (d->screen_height_os - h) / 2, 2);

    // Written back unchanged, it stays where it was.
    RECT before, after;
    GetWindowRect(window, &before);
    // Reading and writing must be exact inverses here: a difference of one pixel would make a
    // window creep each time its state is written back.
    ASSERT_EQ(window_open_state(&state), nullptr);
    GetWindowRect(window, &after);
    EXPECT_TRUE(EqualRect(&before, &after));

    // Cascade 5: one step across (5 mod 4), none down (5 mod 5).
    ASSERT_EQ(window_open_centred(window, 5), nullptr);
    WindowState cascaded;
    // Read into a second state, as the first still holds the centred position that the offsets are
    // measured from.
    ASSERT_EQ(window_get_state(window, &cascaded), nullptr);
    EXPECT_NEAR(cascaded.x0 - state.x0, d->cascade_x, 2);
    EXPECT_NEAR(cascaded.y0, state.y0, 2);

    // Behind -6: moved, and hidden.
    state.x0 += 90;
    // Both edges move by the same amount, which keeps the width. The state dates from before the
    // cascade, so the window goes to 90 right of the centred place.
    state.x1 += 90;
    state.behind = WINDOW_HIDE;
    ASSERT_EQ(window_open_state(&state), nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    // The position can still be read while the window is hidden, which shows that the move was
    // made and not put off.
    EXPECT_NEAR(client_on_screen(window).x0, state.x0, 2);

    EXPECT_EQ(window_delete(&window), nullptr);
    // Deleting clears the caller's handle, and deleting through a null handle is no error.
    EXPECT_EQ(window, nullptr);
    HWND none = nullptr;
    EXPECT_EQ(window_delete(&none), nullptr);
}

namespace {

// Shared by the test and its handler. window_delete sets it to null, which keeps a later notice
// from deleting the same window twice.
HWND doomed;
int deleted_notices, closed_notices;

ErrorBlock *on_parent_closed(void *, void *)
{
    closed_notices++;
    return nullptr;
}

// The first child told of its parent's deletion deletes the child that would be told next:
// the walk over the window list must not touch the freed record.
ErrorBlock *on_parent_deleted(void *window, void *)
{
    deleted_notices++;
    // A child does not delete itself from within its own notice; it deletes just the other one.
    if (doomed && doomed != window) {
        EXPECT_EQ(window_delete(&doomed), nullptr);
    }
    return nullptr;
}

}  // namespace

TEST_F(Windows, DeletingAParentTellsItsChildrenAndFreesEveryRecord)
{
    // The list is newest first: the later child is told first.
    HWND parent = nullptr, later = nullptr;
    ASSERT_EQ(window_create(desk::PLAIN, &parent), nullptr);
    ASSERT_EQ(window_create_child(desk::FIELDS, &doomed, parent), nullptr);
    ASSERT_EQ(window_create_child(desk::DEFAULT, &later, parent), nullptr);
    // One record each for the parent and its two children.
    EXPECT_EQ(records(), records_before + 3);
    EXPECT_EQ(window_record(later)->parent, parent);
    for (HWND child : {doomed, later}) {
        // The child is registered as the event's object, and the handler gets it back as its first
        // argument.
        EXPECT_EQ(event_register(EVENT_PARENT_DELETED, 0, child, nullptr,
                                 event_handler(on_parent_deleted), nullptr), nullptr);
        EXPECT_EQ(event_register(EVENT_PARENT_CLOSED, 0, child, nullptr,
                                 event_handler(on_parent_closed), nullptr), nullptr);
    }
    deleted_notices = closed_notices = 0;
    EXPECT_EQ(window_delete(&parent), nullptr);
    // Both children hear of the closing before either hears of the deletion. Were the two notices
    // sent child by child, the later child would delete the other before its closing notice, and
    // this count would be 1.
    EXPECT_EQ(closed_notices, 2);
    EXPECT_EQ(deleted_notices, 1);  // the later child deleted the other before its turn
    EXPECT_EQ(doomed, nullptr);
    EXPECT_FALSE(IsWindow(later));  // owned windows go with their owner
    // The window is gone, but the old handle value is still the key that its handlers were
    // registered under.
    for (HWND child : {later}) {
        event_deregister(EVENT_PARENT_DELETED, 0, child, nullptr,
                         event_handler(on_parent_deleted), nullptr);
        event_deregister(EVENT_PARENT_CLOSED, 0, child, nullptr, event_handler(on_parent_closed),
                         nullptr);
    }
}

namespace {

// Mirrors the block that the event passes: the window state first, then the message and its
// parameters. The order and types of the fields must match the sender's.
struct Moved {
    WindowState state;
    uint32_t message;
    intptr_t lparam;
    uintptr_t wparam;
};
std::vector<Moved> moves;

ErrorBlock *on_moved(void *, void *, const WindowState *state)
{
    // The pointer is typed as the state alone but leads to the larger block. It is copied whole,
    // so the test can look at it after the handler has returned.
    moves.push_back(*reinterpret_cast<const Moved *>(state));
    return nullptr;
}

}  // namespace

TEST_F(Windows, MovesByOthersAreEventsAndOpeningIsNot)
{
    HWND window = nullptr;
    ASSERT_EQ(window_create(desk::PLAIN, &window), nullptr);
    EXPECT_EQ(event_register(EVENT_MOVED, 0, window, nullptr, event_handler(on_moved),
                             nullptr), nullptr);
    moves.clear();
    ASSERT_EQ(window_open_centred(window, 0), nullptr);
    // Opening through the toolkit moves the window as well, but must not be reported as a move by
    // others.
    EXPECT_TRUE(moves.empty());
    RECT r;
    GetWindowRect(window, &r);
    // The flags make the null window and the zero size ignored, so just the position changes, 20
    // pixels right. The move message is sent before the call returns, so no pumping is needed.
    SetWindowPos(window, nullptr, r.left + 20, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_FALSE(moves.empty());
    const Moved &m = moves.back();
    EXPECT_EQ(m.message, static_cast<uint32_t>(WM_MOVE));
    EXPECT_EQ(m.state.window, window);
    EXPECT_EQ(m.state.x0, client_on_screen(window).x0);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    // WM_MOVE packs the client origin in pixels, x in the low word and y in the high: 120, 45
    // gives 0x002D0078. The state beside it is in OS units.
    EXPECT_EQ(m.lparam, MAKELPARAM(origin.x, origin.y));
    event_deregister(EVENT_MOVED, 0, window, nullptr, event_handler(on_moved), nullptr);
    EXPECT_EQ(window_delete(&window), nullptr);
}

TEST_F(Windows, AWindowDestroyedByTheSystemLeavesTheList)
{
    HWND window = nullptr;
    ASSERT_EQ(window_create(desk::FIELDS, &window), nullptr);
    EXPECT_TRUE(taskwin_is_task(window));
    // A control leads to the task window that holds it; the desktop belongs to none.
    EXPECT_EQ(taskwin_owning_task(GetDlgItem(window, 100)), window);
    EXPECT_EQ(taskwin_owning_task(GetDesktopWindow()), nullptr);
    // Goes round window_delete, so the record has to be removed by the window's own destruction.
    // That is complete when the call returns, and the count is checked at once.
    DestroyWindow(window);
    EXPECT_EQ(records(), records_before);
}
