// The event registry: duplicates and removal, table growth, the dispatch mode of every code,
// dispatches that nest while handlers register and deregister, broadcasts that end on an
// error, raw-message stages, dropped files, help records and the thread mouse hook.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "toolkit/desktop/event.h"
#include "toolkit/base/memory.h"
#include "toolkit/base/messages.h"
#include "toolkit/services/fs.h"

namespace {

// Handlers log their identity, taken from the user word (or object, or sub-code, where the
// handler gets no user word); the handler whose identity is claim_by claims the event.
std::vector<int> calls;
// Identities start at 1, so 0 means that no handler claims.
intptr_t claim_by;

// Distinct addresses with no window behind them. The tests use them as keys that a record matches
// or fails to match.
void *const WINDOW = reinterpret_cast<void *>(0x1000);
void *const OTHER_WINDOW = reinterpret_cast<void *>(0x2000);

void *word(intptr_t value)
{
    return reinterpret_cast<void *>(value);
}

intptr_t id_of(void *value)
{
    return reinterpret_cast<intptr_t>(value);
}

// Tells the calling handler whether it is the one to claim. Each handler passes that on in the way
// its own signature allows: through a claimed or handled flag, or by changing the key.
bool log_call(intptr_t id)
{
    calls.push_back(static_cast<int>(id));
    return id == claim_by;
}

// An idle handler is called with a single pointer, the value registered in the window's place, so
// the identity has to travel there instead of in the user word.
ErrorBlock *on_idle(void *object)
{
    log_call(id_of(object));
    return nullptr;
}

ErrorBlock *on_broadcast(int32_t, void *object, intptr_t, intptr_t)
{
    log_call(id_of(object));
    return nullptr;
}

ErrorBlock *on_window(void *, void *user)
{
    log_call(id_of(user));
    return nullptr;
}

ErrorBlock *on_moved(void *, void *user, const WindowState *)
{
    log_call(id_of(user));
    return nullptr;
}

ErrorBlock *on_pointer(void *, void *user, const PointerBlock *)
{
    log_call(id_of(user));
    return nullptr;
}

// There is no flag to set here: the handler claims a key by overwriting it with -1, and the
// dispatch does not go on to the next record.
ErrorBlock *on_key(void *, void *user, int, int32_t *key)
{
    if (log_call(id_of(user)))
        *key = -1;
    return nullptr;
}

ErrorBlock *on_caret(void *, void *user, int32_t)
{
    log_call(id_of(user));
    return nullptr;
}

// The user word of a hot-key record holds the number of the hot key, so the identity is registered
// as the sub-code and read back from it.
ErrorBlock *on_hot_key(void *, void *, int32_t sub_code)
{
    log_call(sub_code);
    return nullptr;
}

// A message handler receives nothing that was registered with it, so the identity is built into
// the function: each N gives a separate handler with its own address.
template <int N> ErrorBlock *on_message(MessageBlock *, int *claimed)
{
    *claimed = log_call(N);
    return nullptr;
}

// Turns a run-time identity into one of the instances above. Identity 9, the decoy of the mode
// table, falls to the default.
EventMessageHandler message_handler(intptr_t id)
{
    switch (id) {
    case 1: return on_message<1>;
    case 2: return on_message<2>;
    case 3: return on_message<3>;
    default: return on_message<9>;
    }
}

ErrorBlock *on_help(void *, void *user, int, const char **text)
{
    log_call(id_of(user));
    *text = "help text";
    return nullptr;
}

ErrorBlock *on_activate(void *, void *user, void *, int32_t)
{
    log_call(id_of(user));
    return nullptr;
}

ErrorBlock *on_shape(void *, void *user, const PointerBlock *, int *handled)
{
    *handled = log_call(id_of(user));
    return nullptr;
}

ErrorBlock *on_icon_text(void *, int, void *user)
{
    log_call(id_of(user));
    return nullptr;
}

ErrorBlock *on_icon_focus(void *, int, int, void *user)
{
    log_call(id_of(user));
    return nullptr;
}

ErrorBlock *on_wheel(void *, void *user, int32_t, int32_t, int, int *handled)
{
    *handled = log_call(id_of(user));
    return nullptr;
}

ErrorBlock *on_app_command(void *, void *user, void *, int32_t, int32_t, int32_t, int *handled)
{
    *handled = log_call(id_of(user));
    return nullptr;
}

// The registry and the log are shared by the whole process. Initialising again empties the table,
// so a test does not see the records, calls or claim of the one before it.
class EventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(event_registry_initialise(), nullptr);
        calls.clear();
        claim_by = 0;
    }
};

// Returns the bytes allocated for the table, whether or not records fill them, so a test can see
// the table grow and see that removals give nothing back.
long table_size(void)
{
    // The registry is one memory block and its first record is the block's start.
    auto *block = const_cast<HandlerRecord *>(event_record(0));
    long size = 0;
    mem_block_size(&block, &size);
    return size;
}

// A repeated registration succeeds but reports 0 as added. Registrations are not counted: one
// removal takes the record away although it was registered twice, and the second removal reports
// 0.
TEST_F(EventTest, DuplicatesAreIgnoredAndOneDeregistrationRemovesTheRecord)
{
    int added = -1, removed = -1;
    ASSERT_EQ(event_register(EVENT_REDRAW, 0, WINDOW, word(1), event_handler(on_window), &added), nullptr);
    EXPECT_EQ(added, 1);
    ASSERT_EQ(event_register(EVENT_REDRAW, 0, WINDOW, word(1), event_handler(on_window), &added), nullptr);
    EXPECT_EQ(added, 0);
    // Any of the five values makes a different record.
    ASSERT_EQ(event_register(EVENT_REDRAW, 0, WINDOW, word(2), event_handler(on_window), &added), nullptr);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(event_count(), 2);

    // The dispatcher returns how many handlers it ran, here the two distinct records in the order
    // they were registered.
    EXPECT_EQ(event_dispatch_window(EVENT_REDRAW, WINDOW), 2);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));

    event_deregister(EVENT_REDRAW, 0, WINDOW, word(1), event_handler(on_window), &removed);
    EXPECT_EQ(removed, 1);
    event_deregister(EVENT_REDRAW, 0, WINDOW, word(1), event_handler(on_window), &removed);
    EXPECT_EQ(removed, 0);
    // The handler is one of the five values.
    event_deregister(EVENT_REDRAW, 0, WINDOW, word(2), event_handler(on_pointer), &removed);
    EXPECT_EQ(removed, 0);
    ASSERT_EQ(event_count(), 1);
    EXPECT_EQ(id_of(event_record(0)->user), 2);
}

// The idle count must move only when a record really comes or goes. Registering identity 1 twice
// counts once, and removing it twice must not also take away the count that belongs to identity 2.
TEST_F(EventTest, IdleCountFollowsRecordsAddedAndRemoved)
{
    ASSERT_EQ(event_register_null(on_idle, word(1)), nullptr);
    ASSERT_EQ(event_register_null(on_idle, word(1)), nullptr);
    EXPECT_EQ(event_idle_count(), 1);
    ASSERT_EQ(event_register_null(on_idle, word(2)), nullptr);
    EXPECT_EQ(event_idle_count(), 2);
    event_deregister_null(on_idle, word(1));
    event_deregister_null(on_idle, word(1));
    EXPECT_EQ(event_idle_count(), 1);
    event_deregister_null(on_idle, word(2));
    EXPECT_EQ(event_idle_count(), 0);
    EXPECT_EQ(event_count(), 0);
}

// A record takes 20 bytes and the block grows by 1280. Up to 63 records take 1260 bytes and fit;
// the 64th would make it exactly 1280, and the block must stay larger than its contents, so it
// becomes 2560.
TEST_F(EventTest, TableGrowsByWholeChunksAndNeverShrinks)
{
    for (int i = 1; i <= 63; i++)
        ASSERT_EQ(event_register_click(on_pointer, WINDOW, word(i)), nullptr);
    EXPECT_EQ(table_size(), 1280);
    // The 64th record would fill the block exactly, so it already grows.
    ASSERT_EQ(event_register_click(on_pointer, WINDOW, word(64)), nullptr);
    EXPECT_EQ(table_size(), 2560);
    for (int i = 65; i <= 200; i++)
        ASSERT_EQ(event_register_click(on_pointer, WINDOW, word(i)), nullptr);
    // 200 records take 4000 bytes, more than three chunks (3840), so the table has four. Growing
    // must keep the earlier records and their order, which the loop after this checks.
    EXPECT_EQ(table_size(), 5120);
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(id_of(event_record(i)->user), i + 1) << i;

    for (int i = 1; i <= 198; i++)
        event_deregister_click(on_pointer, WINDOW, word(i));
    // Two records are left, yet the block keeps its four chunks. The records behind the removed
    // ones have moved up, so identity 199 is now at index 0 and the new record joins at index 2.
    EXPECT_EQ(table_size(), 5120);
    ASSERT_EQ(event_register_click(on_pointer, WINDOW, word(1)), nullptr);
    EXPECT_EQ(table_size(), 5120);
    ASSERT_EQ(event_count(), 3);
    EXPECT_EQ(id_of(event_record(0)->user), 199);
    EXPECT_EQ(id_of(event_record(2)->user), 1);
}

// One row per code: add(id, decoy) registers a handler with that identity, matching the
// raised event unless decoy; raise() raises it and returns the dispatcher's result.
struct ModeCase {
    const char *name;
    void (*add)(intptr_t id, bool decoy);
    int (*raise)();
    // The identities that should be logged, in order. The decoy's 9 is in none of the rows.
    std::vector<int> expected;
    int result;  // -1: the dispatcher returns nothing
};

// The rows show three modes. Redraw and the like run every matching record; close, click, help and
// the wheel ask just the first; a key goes from record to record until one claims it. For user
// messages and the pointer shape a claim changes the result but does not stop the rest. Poll
// events have no window to differ in, so their decoys are registered under another event code.
const ModeCase mode_cases[] = {
    {"idle",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(decoy ? EVENT_POLL_STARTING : EVENT_NULL, 0, word(id), nullptr, event_handler(on_idle), nullptr), nullptr); },
     [] { event_dispatch_poll(EVENT_NULL); return -1; }, {1, 2, 3}, -1},
    {"returned from poll",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(decoy ? EVENT_NULL : EVENT_POLL_RETURNED, 0, word(id), nullptr, event_handler(on_idle), nullptr), nullptr); },
     [] { event_dispatch_poll(EVENT_POLL_RETURNED); return -1; }, {1, 2, 3}, -1},
    {"about to poll",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(decoy ? EVENT_POLL_RETURNED : EVENT_POLL_STARTING, 0, word(id), nullptr, event_handler(on_idle), nullptr), nullptr); },
     [] { event_dispatch_poll(EVENT_POLL_STARTING); return -1; }, {1, 2, 3}, -1},
    {"broadcast",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register_broadcast(on_broadcast, word(id), decoy ? 78 : 77), nullptr); },
     [] { return event_broadcast(77, 0, 0) ? 1 : 0; }, {1, 2, 3}, 0},
    {"redraw",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(EVENT_REDRAW, 0, decoy ? OTHER_WINDOW : WINDOW, word(id), event_handler(on_window), nullptr), nullptr); },
     [] { return event_dispatch_window(EVENT_REDRAW, WINDOW); }, {1, 2, 3}, 3},
    {"moved",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(EVENT_MOVED, 0, decoy ? OTHER_WINDOW : WINDOW, word(id), event_handler(on_moved), nullptr), nullptr); },
     [] { return event_dispatch_moved(WINDOW, nullptr); }, {1, 2, 3}, 3},
    {"close",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register_close(on_window, decoy ? OTHER_WINDOW : WINDOW, word(id)), nullptr); },
     [] { return event_dispatch_window(EVENT_CLOSE, WINDOW); }, {1}, 1},
    {"click",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register_click(on_pointer, decoy ? OTHER_WINDOW : WINDOW, word(id)), nullptr); },
     [] { return event_dispatch_pointer(EVENT_CLICK, WINDOW, nullptr); }, {1}, 1},
    {"key, claimed by the second",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register_key(on_key, decoy ? OTHER_WINDOW : WINDOW, word(id)), nullptr); },
     [] { int32_t key = 'a'; return event_dispatch_key(WINDOW, -1, &key) ? 1 : 0; }, {1, 2}, 1},
    {"caret",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(EVENT_CARET, 0, decoy ? OTHER_WINDOW : WINDOW, word(id), event_handler(on_caret), nullptr), nullptr); },
     [] { return event_dispatch_caret(WINDOW, 1); }, {1, 2, 3}, 3},
    {"user message, claimed by the second",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register_message(message_handler(decoy ? 9 : id), decoy ? 43 : 42), nullptr); },
     [] { MessageBlock m = {nullptr, 42, 0, 0}; return event_dispatch_message(&m) ? 1 : 0; }, {1, 2, 3}, 1},
    {"help",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register_help(on_help, decoy ? OTHER_WINDOW : WINDOW, word(id)), nullptr); },
     [] { const char *text; return event_dispatch_help(WINDOW, 5, &text); }, {1}, HELP_ANSWERED},
    {"pointer moved",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(EVENT_POINTER_MOVED, 0, decoy ? OTHER_WINDOW : WINDOW, word(id), event_handler(on_pointer), nullptr), nullptr); },
     [] { return event_dispatch_pointer(EVENT_POINTER_MOVED, WINDOW, nullptr); }, {1, 2, 3}, 3},
    {"activated",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(EVENT_ACTIVATE, 0, decoy ? OTHER_WINDOW : WINDOW, word(id), event_handler(on_activate), nullptr), nullptr); },
     [] { return event_dispatch_activate(WINDOW, OTHER_WINDOW, 1); }, {1, 2, 3}, 3},
    {"pointer shape, set by the second",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(EVENT_POINTER_SHAPE, 0, decoy ? OTHER_WINDOW : WINDOW, word(id), event_handler(on_shape), nullptr), nullptr); },
     [] { return event_dispatch_pointer_shape(WINDOW, nullptr) ? 1 : 0; }, {1, 2, 3}, 1},
    {"icon text",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(EVENT_ICON_TEXT, 0, decoy ? OTHER_WINDOW : WINDOW, word(id), event_handler(on_icon_text), nullptr), nullptr); },
     [] { return event_dispatch_icon_text(WINDOW, 1000); }, {1, 2, 3}, 3},
    {"icon focus",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(EVENT_ICON_FOCUS, 0, decoy ? OTHER_WINDOW : WINDOW, word(id), event_handler(on_icon_focus), nullptr), nullptr); },
     [] { return event_dispatch_icon_focus(WINDOW, 1000, 0); }, {1, 2, 3}, 3},
    {"parent deleted",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(EVENT_PARENT_DELETED, 0, decoy ? OTHER_WINDOW : WINDOW, word(id), event_handler(on_window), nullptr), nullptr); },
     [] { return event_dispatch_window(EVENT_PARENT_DELETED, WINDOW); }, {1}, 1},
    {"parent closed",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(EVENT_PARENT_CLOSED, 0, decoy ? OTHER_WINDOW : WINDOW, word(id), event_handler(on_window), nullptr), nullptr); },
     [] { return event_dispatch_window(EVENT_PARENT_CLOSED, WINDOW); }, {1}, 1},
    {"hot key 7",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(EVENT_HOT_KEY, static_cast<int32_t>(id), WINDOW, word(decoy ? 8 : 7), event_handler(on_hot_key), nullptr), nullptr); },
     [] { return event_dispatch_hot_key(WINDOW, 7); }, {1, 2, 3}, 3},
    {"wheel, not handled by the first",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(EVENT_WHEEL, 0, decoy ? OTHER_WINDOW : WINDOW, word(id), event_handler(on_wheel), nullptr), nullptr); },
     [] { return event_dispatch_wheel(WINDOW, 120, 0, 0) ? 1 : 0; }, {1}, 0},
    {"application command, not handled by the first",
     [](intptr_t id, bool decoy) { EXPECT_EQ(event_register(EVENT_APP_COMMAND, 0, decoy ? OTHER_WINDOW : WINDOW, word(id), event_handler(on_app_command), nullptr), nullptr); },
     [] { return event_dispatch_app_command(WINDOW, OTHER_WINDOW, 8, 0, 0) ? 1 : 0; }, {1}, 0},
};

TEST_F(EventTest, EachCodeHasItsDispatchMode)
{
    for (const ModeCase &c : mode_cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each row has to empty the registry itself;
        // otherwise the count of four below would fail from the second row on.
        ASSERT_EQ(event_registry_initialise(), nullptr);
        calls.clear();
        // Letting the second handler claim tells the modes apart by the log alone: {1} means the
        // first record only, {1, 2} means stopping at the claim, and {1, 2, 3} means that all of
        // them run.
        claim_by = 2;
        // The decoy sits between matching records: dispatch follows registration order.
        c.add(1, false);
        c.add(9, true);
        c.add(2, false);
        c.add(3, false);
        ASSERT_EQ(event_count(), 4);
        int result = c.raise();
        EXPECT_EQ(calls, c.expected);
        // The poll dispatcher returns nothing, so for its rows the log is the whole check.
        if (c.result != -1) {
            EXPECT_EQ(result, c.result);
        }
    }
}

// Scripted handlers for the nesting test: each acts once, on its first call.
bool acted[8];
// Is 1 while the dispatch started by handler 3 runs, which lets handler 5 check that its first
// call comes from inside it.
int nested_depth;

// Declared ahead because add_scripted and remove_scripted need its address, while its own body
// calls both of them.
ErrorBlock *scripted(void *window, void *user, const PointerBlock *pointer);

void add_scripted(intptr_t id, void *window = WINDOW)
{
    EXPECT_EQ(event_register(EVENT_POINTER_MOVED, 0, window, word(id), event_handler(scripted),
                             nullptr), nullptr);
}

void remove_scripted(intptr_t id)
{
    event_deregister(EVENT_POINTER_MOVED, 0, WINDOW, word(id), event_handler(scripted), nullptr);
}

// Changes the table while a dispatch is walking it, so that the dispatcher has to keep its place
// when records before, at and after the current one disappear or new ones are added.
ErrorBlock *scripted(void *window, void *user, const PointerBlock *pointer)
{
    intptr_t id = id_of(user);
    log_call(id);
    if (acted[id])
        return nullptr;
    // Marked before acting, because handler 3 is called again by the dispatch it starts itself.
    // Were the mark set afterwards, it would nest without end. The index stays below 8, as record
    // 8 belongs to a window that the test never raises.
    acted[id] = true;
    switch (id) {
    case 2:  // itself, one before and one after the running record; one new match, one not
        // Records 1 to 5 become 3, 5, 6, 8. The running dispatch must go on with 3 rather than
        // skip it because two records moved up, and must not reach 4 any more.
        remove_scripted(2);
        remove_scripted(1);
        remove_scripted(4);
        add_scripted(6);
        add_scripted(8, OTHER_WINDOW);
        break;
    case 3:  // a nested dispatch of the same event
        // The marks -1 and -2 bracket the nested calls in the log, so the expected list shows
        // which dispatch made each call.
        calls.push_back(-1);
        nested_depth++;
        event_dispatch_pointer(EVENT_POINTER_MOVED, WINDOW, pointer);
        nested_depth--;
        calls.push_back(-2);
        break;
    case 5:  // inside the nested dispatch: the record both cursors have passed
        EXPECT_EQ(nested_depth, 1);
        // Both dispatches have already called record 3, so removing it shifts the places of both.
        // Record 7 is added at the end, where both still reach it.
        remove_scripted(3);
        add_scripted(7);
        break;
    }
    return nullptr;
}

TEST_F(EventTest, NestedDispatchesStayConsistentWhileHandlersComeAndGo)
{
    memset(acted, 0, sizeof acted);
    for (intptr_t id = 1; id <= 5; id++)
        add_scripted(id);

    // The result counts the outer dispatch alone: 1, 2, 3, 5, 6 and 7 make six. The four nested
    // calls belong to the result of the inner dispatch, which handler 3 ignores.
    EXPECT_EQ(event_dispatch_pointer(EVENT_POINTER_MOVED, WINDOW, nullptr), 6);
    // Outer: 1, 2, 3, then after the nested dispatch 5, 6 and 7 (4 was removed before it was
    // reached). Nested: 3, 5, 6, 7. No record is skipped or called twice by one dispatch.
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, -1, 3, 5, 6, 7, -2, 5, 6, 7}));
    // Of the nine records registered in all, 1, 2, 3 and 4 were removed. Record 8 stands before 7
    // because it was added earlier, although its handler was never called.
    ASSERT_EQ(event_count(), 4);
    EXPECT_EQ(id_of(event_record(0)->user), 5);
    EXPECT_EQ(id_of(event_record(1)->user), 6);
    EXPECT_EQ(id_of(event_record(2)->user), 8);
    EXPECT_EQ(id_of(event_record(3)->user), 7);
}

// Removes its own record while it is being called, using the window and user word it was given,
// which together with the handler identify the record.
ErrorBlock *click_once(void *window, void *user, const PointerBlock *)
{
    log_call(id_of(user));
    event_deregister_click(click_once, window, user);
    return nullptr;
}

// A click goes to one handler. When record 1 removes itself, record 2 moves into its place but
// must wait for the next click; the third click finds no record and returns 0.
TEST_F(EventTest, ClickHandlerThatDeregistersItselfEndsTheClick)
{
    ASSERT_EQ(event_register_click(click_once, WINDOW, word(1)), nullptr);
    ASSERT_EQ(event_register_click(click_once, WINDOW, word(2)), nullptr);
    EXPECT_EQ(event_dispatch_pointer(EVENT_CLICK, WINDOW, nullptr), 1);
    EXPECT_EQ(calls, (std::vector<int>{1}));
    EXPECT_EQ(event_dispatch_pointer(EVENT_CLICK, WINDOW, nullptr), 1);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(event_dispatch_pointer(EVENT_CLICK, WINDOW, nullptr), 0);
    EXPECT_EQ(event_count(), 0);
}

// Lives at namespace scope because the handler returns its address. The test compares that
// address, so the broadcast has to hand back the handler's own block.
ErrorBlock broadcast_failure = {0x123, "Second handler failed"};

struct BroadcastCall {
    int32_t sub_code;
    intptr_t object, argument1, argument2;
};
std::vector<BroadcastCall> broadcasts;

// Keeps every argument for checking and fails for identity 2 alone, so a broadcast that reaches it
// has one handler before the error and one behind it.
ErrorBlock *recording_broadcast(int32_t sub_code, void *object, intptr_t argument1,
                                intptr_t argument2)
{
    broadcasts.push_back({sub_code, id_of(object), argument1, argument2});
    return id_of(object) == 2 ? &broadcast_failure : nullptr;
}

// Handler 3 is registered for the same sub-code but stays uncalled once handler 2 returns an
// error. Handler 4 listens for another sub-code, so it is absent from the first broadcast and
// alone in the second.
TEST_F(EventTest, BroadcastEndsAtTheFirstErrorAndReturnsIt)
{
    broadcasts.clear();
    for (intptr_t id = 1; id <= 3; id++)
        ASSERT_EQ(event_register_broadcast(recording_broadcast, word(id), BROADCAST_APP_CLOSING), nullptr);
    ASSERT_EQ(event_register_broadcast(recording_broadcast, word(4), BROADCAST_APP_STARTED), nullptr);

    EXPECT_EQ(event_broadcast(BROADCAST_APP_CLOSING, 11, 22), &broadcast_failure);
    ASSERT_EQ(broadcasts.size(), 2u);
    EXPECT_EQ(broadcasts[0].sub_code, BROADCAST_APP_CLOSING);
    EXPECT_EQ(broadcasts[0].object, 1);
    EXPECT_EQ(broadcasts[0].argument1, 11);
    EXPECT_EQ(broadcasts[0].argument2, 22);
    EXPECT_EQ(broadcasts[1].object, 2);
    // The error block must come back unaltered as well as at the same address.
    EXPECT_EQ(broadcast_failure.number, 0x123);
    EXPECT_STREQ(broadcast_failure.text, "Second handler failed");

    broadcasts.clear();
    EXPECT_EQ(event_broadcast(BROADCAST_APP_STARTED, 0, 0), nullptr);
    ASSERT_EQ(broadcasts.size(), 1u);
    EXPECT_EQ(broadcasts[0].object, 4);
    broadcasts.clear();
    // A sub-code that nobody registered for is no error.
    EXPECT_EQ(event_broadcast(BROADCAST_POLLING, 0, 0), nullptr);
    EXPECT_TRUE(broadcasts.empty());
}

// Writes its outputs only when it claims. The other handlers leave them alone, so a value set by
// one stage survives the stages after it.
ErrorBlock *on_raw(MessageBlock *message, void *user, int *claimed, intptr_t *result,
                   int *result_handled)
{
    intptr_t id = id_of(user);
    if (log_call(id)) {
        *claimed = 1;
        *result = 77;
        *result_handled = 1;
    }
    return nullptr;
}

struct RawCase {
    const char *name;
    // The dispatcher is given just the first of these codes and works out the other two stages
    // from it.
    int32_t message_code, window_code, any_code;  // the stages raised, in order
    int32_t other_message_code;                   // the same stage of the other source
};

// Because the records are registered last stage first, the expected log can come only from the
// stages and not from the order of registration. Within one stage that order holds, as 11 before
// 12 shows. The last stage ignores the window: 32 is registered for OTHER_WINDOW and still runs.
TEST_F(EventTest, RawMessagesRunInThreeStages)
{
    const RawCase cases[] = {
        {"message loop", EVENT_RAW_LOOP_MESSAGE, EVENT_RAW_LOOP_WINDOW, EVENT_RAW_LOOP_ANY, EVENT_RAW_PROC_MESSAGE},
        {"window procedure", EVENT_RAW_PROC_MESSAGE, EVENT_RAW_PROC_WINDOW, EVENT_RAW_PROC_ANY, EVENT_RAW_LOOP_MESSAGE},
    };
    const uint32_t message = 0x0100;
    auto raw = event_handler(on_raw);
    for (const RawCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(event_registry_initialise(), nullptr);
        calls.clear();
        // Registered in the opposite order of the stages; decoys in the 90s never run.
        EXPECT_EQ(event_register(c.any_code, 0, nullptr, word(31), raw, nullptr), nullptr);
        EXPECT_EQ(event_register(c.window_code, 0, WINDOW, word(21), raw, nullptr), nullptr);
        EXPECT_EQ(event_register(c.window_code, 0, OTHER_WINDOW, word(92), raw, nullptr), nullptr);
        EXPECT_EQ(event_register(c.message_code, message, WINDOW, word(11), raw, nullptr), nullptr);
        // Each decoy differs from a matching record in one respect: 91 in the message number, 92
        // and 93 in the window, and 94 in the source of the message.
        EXPECT_EQ(event_register(c.message_code, message + 1, WINDOW, word(91), raw,
                                 nullptr), nullptr);
        EXPECT_EQ(event_register(c.message_code, message, OTHER_WINDOW, word(93), raw,
                                 nullptr), nullptr);
        EXPECT_EQ(event_register(c.other_message_code, message, WINDOW, word(94), raw,
                                 nullptr), nullptr);
        EXPECT_EQ(event_register(c.message_code, message, WINDOW, word(12), raw, nullptr), nullptr);
        EXPECT_EQ(event_register(c.any_code, 0, OTHER_WINDOW, word(32), raw, nullptr), nullptr);

        MessageBlock block = {WINDOW, message, 0, 0};
        intptr_t result = 0;
        int result_handled = 0;
        // With no claim the dispatch returns false and the caller's result_handled keeps its 0.
        claim_by = 0;
        EXPECT_FALSE(event_dispatch_raw(c.message_code, &block, &result, &result_handled));
        EXPECT_EQ(calls, (std::vector<int>{11, 12, 21, 31, 32}));
        EXPECT_EQ(result_handled, 0);

        // A claim does not end the stages: every raw handler sees every message.
        calls.clear();
        // The claiming handler sits in the middle stage, so there are stages both before and after
        // the claim that must still run.
        claim_by = 21;
        EXPECT_TRUE(event_dispatch_raw(c.message_code, &block, &result, &result_handled));
        EXPECT_EQ(calls, (std::vector<int>{11, 12, 21, 31, 32}));
        EXPECT_EQ(result, 77);
        EXPECT_EQ(result_handled, 1);
    }
}

// What a check or load handler was told about one file. A load handler is not given the drop
// position, so its entries hold null there.
struct Drop {
    std::string path;
    int32_t file_type;
    const PointerBlock *drop;
    intptr_t user;
};
// One log shared by the three kinds of handler, as the order between them is part of what is
// tested.
std::vector<std::string> drop_log;
std::vector<Drop> checked, loaded;
// The answer that on_check gives; each case sets it before the drop.
bool accept_drops;

ErrorBlock *on_check(const char *path, int32_t file_type, const PointerBlock *drop, void *user,
                     int *accept)
{
    drop_log.push_back("check");
    checked.push_back({path, file_type, drop, id_of(user)});
    *accept = accept_drops;
    return nullptr;
}

ErrorBlock *on_load(const char *path, int32_t file_type, void *user, int32_t zero)
{
    drop_log.push_back("load");
    loaded.push_back({path, file_type, nullptr, id_of(user)});
    EXPECT_EQ(zero, 0);
    return nullptr;
}

ErrorBlock *on_loaded(void *user)
{
    drop_log.push_back("loaded " + std::to_string(id_of(user)));
    return nullptr;
}

// The first check handler decides for the drop. If it accepts, the first load handler runs, and
// then the first handler for loaded data. A second record of each kind is registered to show that
// it is not called.
TEST_F(EventTest, DroppedFilesAreCheckedThenLoaded)
{
    std::string directory = fixture::temp_dir() + "event_test_drop";
    // Stops before anything is created if there is no temporary directory, since the bare name
    // would then be a path in the current directory.
    ASSERT_NE(directory, "event_test_drop");
    std::string file = directory + "\\notes.txt";
    CreateDirectoryA(directory.c_str(), nullptr);
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);

    ASSERT_EQ(event_register_data_check(on_check, WINDOW, word(1)), nullptr);
    ASSERT_EQ(event_register_data_check(on_check, WINDOW, word(2)), nullptr);
    ASSERT_EQ(event_register_data_load(on_load, WINDOW, word(3)), nullptr);
    ASSERT_EQ(event_register_data_load(on_load, WINDOW, word(4)), nullptr);
    ASSERT_EQ(event_register(EVENT_DATA_LOADED, 0, WINDOW, word(5), event_handler(on_loaded), nullptr), nullptr);
    ASSERT_EQ(event_register(EVENT_DATA_LOADED, 0, WINDOW, word(6), event_handler(on_loaded), nullptr), nullptr);
    // The test needs only an address to recognise: it checks that the check handler receives this
    // very pointer.
    int drop_block[5] = {};
    auto *drop = reinterpret_cast<const PointerBlock *>(drop_block);

    // A directory is reported with 0x1000 added to its file type, in the check and the load alike.
    // A refused file ends after the check, with neither a load nor a report.
    struct Case {
        std::string path;
        bool accept;
        int32_t file_type;
        std::vector<std::string> log;
    } cases[] = {
        {file, true, fs_file_type(file.c_str()), {"check", "load", "loaded 5"}},
        {directory, true, fs_file_type(directory.c_str()) + 0x1000, {"check", "load", "loaded 5"}},
        {file, false, fs_file_type(file.c_str()), {"check"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        drop_log.clear();
        checked.clear();
        loaded.clear();
        accept_drops = c.accept;
        event_dispatch_dropped_file(WINDOW, c.path.c_str(), drop);
        EXPECT_EQ(drop_log, c.log);
        ASSERT_EQ(checked.size(), 1u);
        EXPECT_EQ(checked[0].path, c.path);
        EXPECT_EQ(checked[0].file_type, c.file_type);
        EXPECT_EQ(checked[0].drop, drop);
        EXPECT_EQ(checked[0].user, 1);
        if (c.accept) {
            ASSERT_EQ(loaded.size(), 1u);
            EXPECT_EQ(loaded[0].path, c.path);
            EXPECT_EQ(loaded[0].file_type, c.file_type);
            EXPECT_EQ(loaded[0].user, 3);
        }
    }

    // Without a load handler nothing is loaded, so nothing is reported as loaded.
    event_deregister_data_load(on_load, WINDOW, word(3));
    event_deregister_data_load(on_load, WINDOW, word(4));
    drop_log.clear();
    accept_drops = true;
    event_dispatch_dropped_file(WINDOW, file.c_str(), drop);
    EXPECT_EQ(drop_log, (std::vector<std::string>{"check"}));

    // The file has to go first, because RemoveDirectory fails on a directory that is not empty.
    DeleteFileA(file.c_str());
    RemoveDirectoryA(directory.c_str());
}

// With no record for the window the answer is HELP_NO_RECORD. A record without a handler means
// HELP_FROM_TABLE, and being the first match it decides: the handler registered after it for the
// same window is not called. In both cases the text is set to null, which the "stale" start value
// makes visible.
TEST_F(EventTest, HelpRecordsMayHaveNoHandler)
{
    const char *text = "stale";
    EXPECT_EQ(event_dispatch_help(WINDOW, 3, &text), HELP_NO_RECORD);
    EXPECT_EQ(text, nullptr);

    ASSERT_EQ(event_register_help(nullptr, WINDOW, word(1)), nullptr);
    ASSERT_EQ(event_register_help(on_help, WINDOW, word(2)), nullptr);
    ASSERT_EQ(event_register_help(on_help, OTHER_WINDOW, word(3)), nullptr);
    EXPECT_EQ(event_dispatch_help(WINDOW, 3, &text), HELP_FROM_TABLE);
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(event_dispatch_help(OTHER_WINDOW, 3, &text), HELP_ANSWERED);
    EXPECT_STREQ(text, "help text");
    EXPECT_EQ(calls, (std::vector<int>{3}));
}

// Before the registry exists (a fresh process): registrations fail with error 20, and
// deregistrations and dispatches do nothing.
int check_without_registry(void)
{
    // Expanded in place from its message token, so the check follows the message table instead of
    // repeating its wording.
    char expected[256] = "{ENOEVENT}";
    messages_expand(expected, sizeof expected);
    auto fails = [&](ErrorBlock *e) { return e && e->number == 20 && !strcmp(e->text, expected); };
    // Starting at -1 shows that both outputs are written as 0 even when there is no registry,
    // rather than being left untouched.
    int added = -1, removed = -1;
    if (!fails(event_register(EVENT_CLICK, 0, WINDOW, nullptr, event_handler(on_pointer), &added)) || added != 0)
        return 1;
    if (!fails(event_register_null(on_idle, nullptr)) || event_idle_count() != 0)
        return 2;
    if (!fails(event_register_mouse_hook(nullptr, nullptr, nullptr)))
        return 3;
    event_deregister(EVENT_CLICK, 0, WINDOW, nullptr, event_handler(on_pointer), &removed);
    if (removed != 0)
        return 4;
    if (event_broadcast(BROADCAST_APP_STARTED, 0, 0) || event_dispatch_window(EVENT_REDRAW, WINDOW) != 0)
        return 5;
    // Every failed check above returns its own number, so the exit code of the child process tells
    // which one it was.
    return 0;
}

// The other tests initialise the registry of this process, so the check needs a fresh one. On
// Windows a death test starts the test program again and runs only this statement there, before
// any fixture has set up a registry.
TEST(EventRegistryDeathTest, RegisteringBeforeInitialisationIsError20)
{
    EXPECT_EXIT(exit(check_without_registry()), ::testing::ExitedWithCode(0), "");
}

// The thread mouse hook, with real mouse input over a window of this thread.
std::vector<uint32_t> hook_messages, window_messages;

ErrorBlock *on_mouse(void *object, void *user, void *window, const void *mouse_data,
                     uint32_t message, int *swallow)
{
    // The hook sees the mouse messages of the whole thread, so those for other windows are left
    // out of the log and are not swallowed.
    if (window != object)
        return nullptr;
    hook_messages.push_back(message);
    EXPECT_EQ(static_cast<const MOUSEHOOKSTRUCT *>(mouse_data)->hwnd, window);
    *swallow = message == WM_LBUTTONDOWN;
    return nullptr;
}

// Logs what gets past the hook. A message found in hook_messages but missing here was swallowed.
LRESULT CALLBACK counting_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST)
        window_messages.push_back(message);
    return DefWindowProcA(window, message, wparam, lparam);
}

bool has(const std::vector<uint32_t> &messages, uint32_t message);

// Delivers this thread's messages until the condition holds (for up to ten seconds).
bool pump_until(const std::function<bool()> &condition)
{
    // Takes everything that is queued before asking the condition, so even a condition that is
    // true at once has the queue emptied first. A thread's mouse hook is called as messages are
    // taken out, so without this loop the hook would see nothing.
    return fixture::wait_for([&] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        return condition();
    });
}

// A click through the system's input queue, delivered once the release reached the window.
void click_at(int x, int y)
{
    // The button events carry no position and act at the cursor, so it is placed first.
    SetCursorPos(x, y);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
    // Waits for the release because the press is swallowed by the hook and would never arrive. As
    // input keeps its order, the press has been dealt with by the time the release is logged.
    pump_until([] { return has(window_messages, WM_LBUTTONUP); });
}

bool has(const std::vector<uint32_t> &messages, uint32_t message)
{
    for (uint32_t m : messages)
        if (m == message)
            return true;
    return false;
}

// One click tests both answers of the hook: the press is swallowed and must be missing from the
// window's log, while the release is let through and must appear in both logs.
TEST_F(EventTest, MouseHookSeesAndSwallowsMouseMessages)
{
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = counting_procedure;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "EventTestWindow";
    RegisterClassA(&window_class);
    // The window covers 100 to 300 in both directions and stays above ordinary windows, so the
    // click at 200, 200 lands in its middle.
    HWND window = CreateWindowExA(WS_EX_TOPMOST, "EventTestWindow", "", WS_POPUP | WS_VISIBLE,
                                  100, 100, 200, 200, nullptr, nullptr, window_class.hInstance,
                                  nullptr);
    ASSERT_NE(window, nullptr);
    SetForegroundWindow(window);
    pump_until([] { return true; });  // what the window's creation queued

    // Two records: the hook stays until the second one goes.
    ASSERT_EQ(event_register_mouse_hook(on_mouse, window, word(1)), nullptr);
    ASSERT_EQ(event_register_mouse_hook(on_mouse, window, word(2)), nullptr);
    // Removing one of two records must leave the hook in place for the other, which the click
    // below proves.
    event_deregister_mouse_hook(on_mouse, window, word(1));
    // Emptied so that mouse messages caused by creating the window do not count as part of the
    // click. An old release in window_messages would also end the wait in click_at too early.
    hook_messages.clear();
    window_messages.clear();
    click_at(200, 200);
    EXPECT_TRUE(has(hook_messages, WM_LBUTTONDOWN));
    EXPECT_TRUE(has(hook_messages, WM_LBUTTONUP));
    EXPECT_FALSE(has(window_messages, WM_LBUTTONDOWN));
    EXPECT_TRUE(has(window_messages, WM_LBUTTONUP));
    event_deregister_mouse_hook(on_mouse, window, word(2));
    DestroyWindow(window);
}

}  // namespace
