// The event registry table, its cursors and the dispatchers of every event code. The table
// is dense and in registration order; removal moves later records down and moves every
// running cursor with them, so no dispatch skips or repeats a record. Only the mouse hook
// and the directory test of dropped files reach the system.
#include "toolkit/desktop/event.h"

#include <windows.h>

#include "toolkit/base/memory.h"
#include "toolkit/desktop/error_report.h"
#include "toolkit/services/fs.h"
#include "toolkit/services/syserr.h"

// Cursors live on the dispatchers' stacks and are unlinked before their dispatch returns.
#pragma GCC diagnostic ignored "-Wdangling-pointer"

namespace {

const long TABLE_CHUNK = 1280;  // 64 records
const int32_t DIRECTORY_TYPE_BIT = 0x1000;

// A record is identified by its index only for as long as nothing is removed, and the block's
// address only holds until the next registration, which may extend it. Entries from count on are
// unused room.
HandlerRecord *table;
int count;
// Every running dispatch has its cursor linked here, nested ones included, so that
// event_deregister can correct all of them.
EventCursor *cursors;  // newest first
// This counts idle records in the table, while mouse_hook_count counts successful registration
// calls, so a repeated registration raises the second but not the first.
int idle_count;
int mouse_hook_count;
HHOOK mouse_hook;

// How far a pass goes: through every matching record, to the first one that has a handler, or
// until a handler claims the event.
enum Mode { MODE_ALL, MODE_FIRST, MODE_UNTIL_CLAIMED };
// What becomes of a handler's error: shown to the user with the pass going on, dropped, or handed
// back to the dispatcher's caller, which also ends the pass.
enum Errors { ERRORS_REPORT, ERRORS_IGNORE, ERRORS_RETURN };

struct CodeRule {
    int32_t code;
    Mode mode;
    Errors errors;
};

// How each code is dispatched; codes not listed call every handler and report errors.
// The help request (-16) has its own dispatcher: its records may have no handler.
const CodeRule code_rules[] = {
    {EVENT_NULL, MODE_ALL, ERRORS_IGNORE},
    {EVENT_POLL_RETURNED, MODE_ALL, ERRORS_IGNORE},
    {EVENT_POLL_STARTING, MODE_ALL, ERRORS_IGNORE},
    {EVENT_BROADCAST, MODE_ALL, ERRORS_RETURN},
    {EVENT_CLOSE, MODE_FIRST, ERRORS_REPORT},
    {EVENT_CLICK, MODE_FIRST, ERRORS_REPORT},
    {EVENT_KEY, MODE_UNTIL_CLAIMED, ERRORS_REPORT},
    {EVENT_DATA_LOAD, MODE_FIRST, ERRORS_REPORT},
    {EVENT_DATA_LOADED, MODE_FIRST, ERRORS_REPORT},
    {EVENT_DATA_CHECK, MODE_FIRST, ERRORS_REPORT},
    {EVENT_PARENT_DELETED, MODE_FIRST, ERRORS_REPORT},
    {EVENT_PARENT_CLOSED, MODE_FIRST, ERRORS_REPORT},
    {EVENT_WHEEL, MODE_FIRST, ERRORS_REPORT},
    {EVENT_APP_COMMAND, MODE_FIRST, ERRORS_REPORT},
};
const CodeRule default_rule = {0, MODE_ALL, ERRORS_REPORT};

// The reference is to a constant with static lifetime, so callers may keep it. The search is by
// exact code, so EVENT_ANY gets no special treatment here.
const CodeRule &rule_for(int32_t code)
{
    for (const CodeRule &rule : code_rules)
        if (rule.code == code)
            return rule;
    return default_rule;
}

// All five fields must be equal. Unlike event_cursor_next, this knows no wildcards, so a
// deregistration has to repeat exactly the values that were registered.
int find(int32_t code, int32_t sub_code, void *object, void *user, EventHandler handler)
{
    for (int i = 0; i < count; i++) {
        const HandlerRecord &r = table[i];
        if (r.code == code && r.sub_code == sub_code && r.object == object && r.user == user &&
            r.handler == handler)
            return i;
    }
    return -1;
}

// The table keeps every handler under one general type. The caller must name the very type the
// handler was registered with for that code, since calling through a different type is undefined.
template <typename F> F handler_of(const HandlerRecord &record)
{
    return reinterpret_cast<F>(record.handler);
}

// One pass over the records that match the keys, from the cursor's position on. call(record,
// &claimed) runs one handler and returns its error; each record is copied from the table
// before its handler runs, since the handler may change the table. Returns the number of
// handlers called; a broadcast's error is stored in *returned.
template <typename Call>
int run_stage(EventCursor *cursor, int32_t code, int32_t sub_code, void *object, void *user,
              Call call, ErrorBlock **returned = nullptr)
{
    const CodeRule &rule = rule_for(code);
    int called = 0;
    // The cursor is asked anew each time round because a handler may have registered or removed
    // records. A record appended during the pass is reached by the same pass if it matches.
    while (event_cursor_next(cursor, code, sub_code, object, user) >= 0) {
        HandlerRecord record = table[cursor->index];
        // A record without a handler is passed over and not counted, so under MODE_FIRST it does
        // not use up the single call.
        if (!record.handler)
            continue;
        bool claimed = false;
        ErrorBlock *e = call(record, &claimed);
        called++;
        if (e && rule.errors == ERRORS_REPORT)
            error_report(e);
        // Only a broadcast has this rule. The handler that failed is already counted in called,
        // and the records after it do not hear of the event.
        if (e && rule.errors == ERRORS_RETURN) {
            if (returned)
                *returned = e;
            break;
        }
        // Under MODE_FIRST the pass ends even when the handler failed or did nothing with the
        // event, so the earliest registration for a window decides alone.
        if (rule.mode == MODE_FIRST || (rule.mode == MODE_UNTIL_CLAIMED && claimed))
            break;
    }
    return called;
}

// Runs a single pass with a cursor of its own. Handlers may dispatch further events from inside
// it, since each nested call links another cursor in front of this one and unlinks it before
// returning.
template <typename Call>
int dispatch(int32_t code, int32_t sub_code, void *object, void *user, Call call,
             ErrorBlock **returned = nullptr)
{
    EventCursor cursor;
    event_cursor_begin(&cursor);
    int called = run_stage(&cursor, code, sub_code, object, user, call, returned);
    event_cursor_end(&cursor);
    return called;
}

// Offers each mouse event of the hooked thread to all registered hook handlers. A non-zero result
// keeps the event from its window, and one handler asking for that is enough, whatever the others
// answer.
LRESULT CALLBACK mouse_hook_procedure(int code, WPARAM wparam, LPARAM lparam)
{
    int swallow = 0;
    // A negative code carries no mouse record and must go straight to the next hook.
    if (code >= 0) {
        const MOUSEHOOKSTRUCT *mouse = reinterpret_cast<const MOUSEHOOKSTRUCT *>(lparam);
        dispatch(EVENT_MOUSE_HOOK, EVENT_ANY, EVENT_ANY_WORD, EVENT_ANY_WORD,
                 [&](const HandlerRecord &r, bool *) {
                     int set = 0;
                     ErrorBlock *e = handler_of<EventMouseHookHandler>(r)(
                         r.object, r.user, mouse->hwnd, mouse, static_cast<uint32_t>(wparam),
                         &set);
                     swallow |= set;
                     return e;
                 });
    }
    // The next hook is called even when a handler swallowed the event, so that other hooks in the
    // chain still see it.
    LRESULT next = CallNextHookEx(mouse_hook, code, wparam, lparam);
    return code < 0 ? next : swallow;
}

// Clearing the handle makes a second call harmless, which event_registry_initialise relies on when
// no hook is installed.
void remove_mouse_hook(void)
{
    if (mouse_hook)
        UnhookWindowsHookEx(mouse_hook);
    mouse_hook = nullptr;
}

}  // namespace

// Must succeed before anything is registered, as event_register refuses to work without a table.
// Calling it again drops all records, so both counts go back to 0 and the hook, which would have
// no handlers left, is removed too.
ErrorBlock *event_registry_initialise(void)
{
    mem_block_free(&table);
    count = 0;
    idle_count = 0;
    mouse_hook_count = 0;
    remove_mouse_hook();
    return mem_block_alloc(&table, TABLE_CHUNK);
}

// Appends a record at the end, which makes registration order the order of dispatch. An identical
// record is not added twice: the call succeeds with *added at 0. *added is set before the first
// possible return, so callers may read it after an error as well.
ErrorBlock *event_register(int32_t code, int32_t sub_code, void *object, void *user,
                           EventHandler handler, int *added)
{
    if (added)
        *added = 0;
    if (!table)
        return error_from_number(ERR_NOEVENT);
    if (find(code, sub_code, object, user, handler) >= 0)
        return nullptr;
    // Extended only when the new record would fill the block: the table never shrinks.
    long size;
    // The size needed counts the new record too. With room for 64 records, the 64th registration
    // finds size equal to minimum and extends the block, so one record's room is always left over.
    // If extending fails, count and the records are as before.
    long minimum = (count + 1) * static_cast<long>(sizeof(HandlerRecord));
    mem_block_size(&table, &size);
    ErrorBlock *e = size <= minimum ? mem_block_extend(&table, minimum, TABLE_CHUNK) : nullptr;
    if (e)
        return e;
    table[count++] = HandlerRecord{code, sub_code, object, user, handler};
    if (added)
        *added = 1;
    return nullptr;
}

// Removing a record that does not exist does nothing but report 0 in *removed. The same goes for a
// call made before the table exists.
void event_deregister(int32_t code, int32_t sub_code, void *object, void *user,
                      EventHandler handler, int *removed)
{
    int index = table ? find(code, sub_code, object, user, handler) : -1;
    if (removed)
        *removed = index >= 0;
    if (index < 0)
        return;
    for (int i = index; i + 1 < count; i++)
        table[i] = table[i + 1];
    count--;
    // A cursor standing on the removed record steps back too, because its successor has moved into
    // that place. With the cursor at 2 and record 2 removed, old record 3 is now at 2, the cursor
    // goes to 1, and its next step looks at 2. A cursor before the removed record stays put.
    for (EventCursor *c = cursors; c; c = c->next)
        if (c->index >= index)
            c->index--;
}

int event_count(void)
{
    return count;
}

// The pointer leads into the table itself, so it must not be kept across a registration or
// removal. An index out of range gives null.
const HandlerRecord *event_record(int index)
{
    return index >= 0 && index < count ? &table[index] : nullptr;
}

int event_idle_count(void)
{
    return idle_count;
}

// Starts before the first record, at -1, and links the cursor at the head of the list. The caller
// owns the storage and must call event_cursor_end before it goes out of scope, or the list would
// lead to dead stack memory.
void event_cursor_begin(EventCursor *cursor)
{
    cursor->index = -1;
    cursor->previous = nullptr;
    cursor->next = cursors;
    if (cursors)
        cursors->previous = cursor;
    cursors = cursor;
}

// Moves to the next matching record after the cursor and returns its index. The wildcards are in
// the arguments, not in the records: EVENT_ANY matches any code or sub-code and EVENT_ANY_WORD any
// object or user word. When nothing matches, -1 is returned and the cursor stays where it was.
int event_cursor_next(EventCursor *cursor, int32_t code, int32_t sub_code, void *object,
                      void *user)
{
    for (int i = cursor->index + 1; i < count; i++) {
        const HandlerRecord &r = table[i];
        if ((code == EVENT_ANY || r.code == code) &&
            (sub_code == EVENT_ANY || r.sub_code == sub_code) &&
            (object == EVENT_ANY_WORD || r.object == object) &&
            (user == EVENT_ANY_WORD || r.user == user)) {
            cursor->index = i;
            return i;
        }
    }
    return -1;
}

// Goes back before the first record while staying linked, so removals are still followed.
void event_cursor_restart(EventCursor *cursor)
{
    cursor->index = -1;
}

// Unlinks from any place in the list, so cursors need not end in the reverse order of their
// beginning. A cursor without a previous one is the head, and the list then starts at its
// successor.
void event_cursor_end(EventCursor *cursor)
{
    if (cursor->previous)
        cursor->previous->next = cursor->next;
    else
        cursors = cursor->next;
    if (cursor->next)
        cursor->next->previous = cursor->previous;
    cursor->previous = cursor->next = nullptr;
}

ErrorBlock *event_register_null(EventIdleHandler handler, void *object)
{
    int added;
    ErrorBlock *e = event_register(EVENT_NULL, 0, object, nullptr, event_handler(handler), &added);
    // Adding the result rather than 1 keeps the count equal to the idle records: a duplicate or a
    // failed registration adds 0. Such a record must therefore be removed through
    // event_deregister_null, not through event_deregister directly.
    idle_count += added;
    return e;
}

void event_deregister_null(EventIdleHandler handler, void *object)
{
    int removed;
    event_deregister(EVENT_NULL, 0, object, nullptr, event_handler(handler), &removed);
    idle_count -= removed;
}

// The sub-code is part of the record's identity, so one handler and object can listen to several
// broadcasts with a record for each, and each has to be removed separately.
ErrorBlock *event_register_broadcast(EventBroadcastHandler handler, void *object,
                                     int32_t sub_code)
{
    return event_register(EVENT_BROADCAST, sub_code, object, nullptr, event_handler(handler),
                          nullptr);
}

void event_deregister_broadcast(EventBroadcastHandler handler, void *object, int32_t sub_code)
{
    event_deregister(EVENT_BROADCAST, sub_code, object, nullptr, event_handler(handler),
                     nullptr);
}

// In this and the following window registrations the window is the record's object, which the
// dispatchers match on, and user is handed to the handler as it stands. The same handler may be
// registered for one window several times with different user words. For a close only the earliest
// record is called.
ErrorBlock *event_register_close(EventWindowHandler handler, void *window, void *user)
{
    return event_register(EVENT_CLOSE, 0, window, user, event_handler(handler), nullptr);
}

void event_deregister_close(EventWindowHandler handler, void *window, void *user)
{
    event_deregister(EVENT_CLOSE, 0, window, user, event_handler(handler), nullptr);
}

ErrorBlock *event_register_click(EventPointerHandler handler, void *window, void *user)
{
    return event_register(EVENT_CLICK, 0, window, user, event_handler(handler), nullptr);
}

void event_deregister_click(EventPointerHandler handler, void *window, void *user)
{
    event_deregister(EVENT_CLICK, 0, window, user, event_handler(handler), nullptr);
}

// Key handlers of a window are asked in registration order until one claims the key, so an earlier
// registration takes precedence.
ErrorBlock *event_register_key(EventKeyHandler handler, void *window, void *user)
{
    return event_register(EVENT_KEY, 0, window, user, event_handler(handler), nullptr);
}

void event_deregister_key(EventKeyHandler handler, void *window, void *user)
{
    event_deregister(EVENT_KEY, 0, window, user, event_handler(handler), nullptr);
}

ErrorBlock *event_register_data_load(EventDataLoadHandler handler, void *window, void *user)
{
    return event_register(EVENT_DATA_LOAD, 0, window, user, event_handler(handler), nullptr);
}

void event_deregister_data_load(EventDataLoadHandler handler, void *window, void *user)
{
    event_deregister(EVENT_DATA_LOAD, 0, window, user, event_handler(handler), nullptr);
}

ErrorBlock *event_register_data_check(EventDataCheckHandler handler, void *window, void *user)
{
    return event_register(EVENT_DATA_CHECK, 0, window, user, event_handler(handler), nullptr);
}

void event_deregister_data_check(EventDataCheckHandler handler, void *window, void *user)
{
    event_deregister(EVENT_DATA_CHECK, 0, window, user, event_handler(handler), nullptr);
}

// A null handler has a meaning for this code: event_dispatch_help then answers HELP_FROM_TABLE
// instead of calling anything.
ErrorBlock *event_register_help(EventHelpHandler handler, void *window, void *user)
{
    return event_register(EVENT_HELP, 0, window, user, event_handler(handler), nullptr);
}

void event_deregister_help(EventHelpHandler handler, void *window, void *user)
{
    event_deregister(EVENT_HELP, 0, window, user, event_handler(handler), nullptr);
}

// The first registration installs the system hook, for the calling thread only, and later ones
// share it. No module handle is needed for a hook on a thread of the same process. Each successful
// call has to be paired with one event_deregister_mouse_hook, even if it repeated an existing
// record.
ErrorBlock *event_register_mouse_hook(EventMouseHookHandler handler, void *object, void *user)
{
    int added;
    ErrorBlock *e =
        event_register(EVENT_MOUSE_HOOK, 0, object, user, event_handler(handler), &added);
    if (e)
        return e;
    if (!mouse_hook_count) {
        mouse_hook = SetWindowsHookExA(WH_MOUSE, mouse_hook_procedure, nullptr,
                                       GetCurrentThreadId());
        if (!mouse_hook) {
            // Leave nothing behind that a later deregistration would have to pair with.
            e = syserr_from_last("SetWindowsHookEx", nullptr);
            // Only a record that this call added is taken back; one that was there before stays.
            if (added)
                event_deregister(EVENT_MOUSE_HOOK, 0, object, user, event_handler(handler),
                                 nullptr);
            return e;
        }
    }
    mouse_hook_count++;
    return nullptr;
}

void event_deregister_mouse_hook(EventMouseHookHandler handler, void *object, void *user)
{
    event_deregister(EVENT_MOUSE_HOOK, 0, object, user, event_handler(handler), nullptr);
    // The count is tested before it is lowered, so 1 means that this call ends the last
    // registration and the hook can go.
    if (mouse_hook_count == 1)
        remove_mouse_hook();
    // An unpaired deregistration must not leave the count negative: the hook would never
    // be installed again.
    if (mouse_hook_count > 0)
        mouse_hook_count--;
}

// The message number serves as the sub-code, and object and user are null. To remove the record,
// call event_deregister with those same values.
ErrorBlock *event_register_message(EventMessageHandler handler, int32_t number)
{
    return event_register(EVENT_MESSAGE, number, nullptr, nullptr, event_handler(handler),
                          nullptr);
}

// Meant for the three poll codes, whose rules drop any error a handler returns. The handler gets
// only its object.
void event_dispatch_poll(int32_t code)
{
    dispatch(code, EVENT_ANY, EVENT_ANY_WORD, EVENT_ANY_WORD, [](const HandlerRecord &r, bool *) {
        return handler_of<EventIdleHandler>(r)(r.object);
    });
}

// Calls the listeners of this sub-code in registration order until one returns an error, which is
// returned here without being shown. The handler is given the sub-code of its own record. Null
// means that every listener was called, or that there was none.
ErrorBlock *event_broadcast(int32_t sub_code, intptr_t argument1, intptr_t argument2)
{
    ErrorBlock *e = nullptr;
    dispatch(
        EVENT_BROADCAST, sub_code, EVENT_ANY_WORD, EVENT_ANY_WORD,
        [&](const HandlerRecord &r, bool *) {
            return handler_of<EventBroadcastHandler>(r)(r.sub_code, r.object, argument1,
                                                        argument2);
        },
        &e);
    return e;
}

// The result is the number of handlers called, so 0 tells the caller that nobody is registered for
// the window and code.
int event_dispatch_window(int32_t code, void *window)
{
    return dispatch(code, EVENT_ANY, window, EVENT_ANY_WORD, [](const HandlerRecord &r, bool *) {
        return handler_of<EventWindowHandler>(r)(r.object, r.user);
    });
}

int event_dispatch_moved(void *window, const WindowState *state)
{
    return dispatch(EVENT_MOVED, EVENT_ANY, window, EVENT_ANY_WORD,
                    [&](const HandlerRecord &r, bool *) {
                        return handler_of<EventMovedHandler>(r)(r.object, r.user, state);
                    });
}

// The code decides how far this goes: a click stops at the first handler, while a code without a
// rule of its own reaches all of them.
int event_dispatch_pointer(int32_t code, void *window, const PointerBlock *pointer)
{
    return dispatch(code, EVENT_ANY, window, EVENT_ANY_WORD, [&](const HandlerRecord &r, bool *) {
        return handler_of<EventPointerHandler>(r)(r.object, r.user, pointer);
    });
}

// Handlers share the one key variable. One that stores -1 claims the key and ends the pass; one
// that stores another value changes what the next handler sees. The result is read from the
// variable at the end, so it is true as well if the key was -1 on entry.
bool event_dispatch_key(void *window, int icon, int32_t *key)
{
    dispatch(EVENT_KEY, EVENT_ANY, window, EVENT_ANY_WORD, [&](const HandlerRecord &r, bool *claimed) {
        ErrorBlock *e = handler_of<EventKeyHandler>(r)(r.object, r.user, icon, key);
        *claimed = *key == -1;
        return e;
    });
    return *key == -1;
}

int event_dispatch_caret(void *window, int gained)
{
    return dispatch(EVENT_CARET, EVENT_ANY, window, EVENT_ANY_WORD,
                    [&](const HandlerRecord &r, bool *) {
                        return handler_of<EventWindowWordHandler>(r)(r.object, r.user, gained);
                    });
}

int event_dispatch_hot_key(void *window, int32_t number)
{
    // A hot key's number is kept in the record's user word, so it is matched there: number 5 finds
    // records whose user is 5. The sub-code is free to carry a value of the registrant's, which is
    // passed to the handler as its last argument.
    void *user = reinterpret_cast<void *>(static_cast<intptr_t>(number));
    return dispatch(EVENT_HOT_KEY, EVENT_ANY, window, user, [](const HandlerRecord &r, bool *) {
        return handler_of<EventWindowWordHandler>(r)(r.object, r.user, r.sub_code);
    });
}

bool event_dispatch_message(MessageBlock *message)
{
    int claimed = 0;
    dispatch(EVENT_MESSAGE, static_cast<int32_t>(message->message), EVENT_ANY_WORD,
             EVENT_ANY_WORD, [&](const HandlerRecord &r, bool *) {
                 // Each handler gets a fresh flag, so a later one cannot withdraw an earlier
                 // claim. All handlers of the message number are called, claimed or not.
                 int set = 0;
                 ErrorBlock *e = handler_of<EventMessageHandler>(r)(message, &set);
                 claimed |= set;
                 return e;
             });
    return claimed;
}

// Takes a dropped file through up to three steps: the window's check handler is asked, its load
// handler is run, and the loaded handler is told. Each step needs the one before to have
// succeeded. The type is worked out once, so the check and load handlers get the same value.
void event_dispatch_dropped_file(void *window, const char *path, const PointerBlock *drop)
{
    int32_t file_type = fs_file_type(path);
    int object_type = OBJECT_NOTHING;
    (void)fs_object_type_raw(path, &object_type);  // what cannot be looked at is taken for a file
    if (object_type == OBJECT_DIRECTORY)
        file_type += DIRECTORY_TYPE_BIT;

    // Stays 0 when the window has no check handler, so a drop is refused unless a handler accepts
    // it. Only the first check handler is asked.
    int accepted = 0;
    dispatch(EVENT_DATA_CHECK, EVENT_ANY, window, EVENT_ANY_WORD,
             [&](const HandlerRecord &r, bool *) {
                 return handler_of<EventDataCheckHandler>(r)(path, file_type, drop, r.user,
                                                             &accepted);
             });
    if (!accepted)
        return;
    // Becomes true only if a load handler ran and returned no error. Without a load handler, or
    // after an error, which has been shown by then, the loaded step is left out.
    bool loaded = false;
    dispatch(EVENT_DATA_LOAD, EVENT_ANY, window, EVENT_ANY_WORD,
             [&](const HandlerRecord &r, bool *) {
                 ErrorBlock *e = handler_of<EventDataLoadHandler>(r)(path, file_type, r.user, 0);
                 loaded = !e;
                 return e;
             });
    if (!loaded)
        return;
    dispatch(EVENT_DATA_LOADED, EVENT_ANY, window, EVENT_ANY_WORD,
             [](const HandlerRecord &r, bool *) {
                 return handler_of<EventDataLoadedHandler>(r)(r.user);
             });
}

// Offers a raw message to handlers from the most specific registration to the most general. A
// claim stops nothing: all matching handlers of all three stages run, and the result tells whether
// at least one claimed the message. The code selects the family, from the message loop or from the
// window procedure.
bool event_dispatch_raw(int32_t code, MessageBlock *message, intptr_t *result,
                        int *result_handled)
{
    // The stages: this message number and window, this window, any window.
    struct Stage {
        int32_t code;
        int32_t sub_code;
        void *object;
    };
    bool from_loop = code == EVENT_RAW_LOOP_MESSAGE;
    // The keys are copied from the message before any handler runs, so a handler that alters the
    // message does not change which records the later stages match.
    const Stage stages[] = {
        {code, static_cast<int32_t>(message->message), message->window},
        {from_loop ? EVENT_RAW_LOOP_WINDOW : EVENT_RAW_PROC_WINDOW, EVENT_ANY, message->window},
        {from_loop ? EVENT_RAW_LOOP_ANY : EVENT_RAW_PROC_ANY, EVENT_ANY, EVENT_ANY_WORD},
    };
    int claimed = 0;
    // result and result_handled are passed on to every handler without being reset between them,
    // so a later handler can overwrite what an earlier one stored.
    auto call = [&](const HandlerRecord &r, bool *) {
        int set = 0;
        ErrorBlock *e = handler_of<EventRawHandler>(r)(message, r.user, &set, result,
                                                       result_handled);
        claimed |= set;
        return e;
    };
    // One cursor serves all the stages and is restarted for each, because a stage's records may
    // lie anywhere in the table.
    EventCursor cursor;
    event_cursor_begin(&cursor);
    for (const Stage &stage : stages) {
        event_cursor_restart(&cursor);
        run_stage(&cursor, stage.code, stage.sub_code, stage.object, EVENT_ANY_WORD, call);
    }
    event_cursor_end(&cursor);
    return claimed;
}

// Only the first help record of the window counts. HELP_NO_RECORD means there is none,
// HELP_FROM_TABLE that it has no handler, and HELP_ANSWERED that its handler was called, even if
// it left *text null.
int event_dispatch_help(void *window, int icon, const char **text)
{
    *text = nullptr;
    int outcome = HELP_NO_RECORD;
    EventCursor cursor;
    event_cursor_begin(&cursor);
    if (event_cursor_next(&cursor, EVENT_HELP, EVENT_ANY, window, EVENT_ANY_WORD) >= 0) {
        // Copied for the same reason as in run_stage: the handler may change the table while it
        // runs.
        HandlerRecord r = table[cursor.index];
        outcome = r.handler ? HELP_ANSWERED : HELP_FROM_TABLE;
        if (r.handler)
            handler_of<EventHelpHandler>(r)(r.object, r.user, icon, text);
    }
    event_cursor_end(&cursor);
    return outcome;
}

// All activation handlers of the window are called; other and state are passed through untouched.
int event_dispatch_activate(void *window, void *other, int32_t state)
{
    return dispatch(EVENT_ACTIVATE, EVENT_ANY, window, EVENT_ANY_WORD,
                    [&](const HandlerRecord &r, bool *) {
                        return handler_of<EventActivateHandler>(r)(r.object, r.user, other, state);
                    });
}

// Every handler is called even after one has set the pointer's shape, so with several the last to
// set it wins. The result is true if at least one did.
bool event_dispatch_pointer_shape(void *window, const PointerBlock *pointer)
{
    int handled = 0;
    dispatch(EVENT_POINTER_SHAPE, EVENT_ANY, window, EVENT_ANY_WORD,
             [&](const HandlerRecord &r, bool *) {
                 int set = 0;
                 ErrorBlock *e =
                     handler_of<EventPointerShapeHandler>(r)(r.object, r.user, pointer, &set);
                 handled |= set;
                 return e;
             });
    return handled;
}

int event_dispatch_icon_text(void *window, int icon)
{
    return dispatch(EVENT_ICON_TEXT, EVENT_ANY, window, EVENT_ANY_WORD,
                    [&](const HandlerRecord &r, bool *) {
                        return handler_of<EventIconTextHandler>(r)(r.object, icon, r.user);
                    });
}

int event_dispatch_icon_focus(void *window, int icon, int gained)
{
    return dispatch(EVENT_ICON_FOCUS, EVENT_ANY, window, EVENT_ANY_WORD,
                    [&](const HandlerRecord &r, bool *) {
                        return handler_of<EventIconFocusHandler>(r)(r.object, icon, gained,
                                                                    r.user);
                    });
}

// Only the window's first handler is asked, so the result is that handler's answer alone. If it
// leaves the flag at 0, later records are not tried, and the same 0 is returned when no handler
// exists.
bool event_dispatch_wheel(void *window, int32_t delta, int32_t key_state, int horizontal)
{
    int handled = 0;
    dispatch(EVENT_WHEEL, EVENT_ANY, window, EVENT_ANY_WORD, [&](const HandlerRecord &r, bool *) {
        return handler_of<EventWheelHandler>(r)(r.object, r.user, delta, key_state, horizontal,
                                                &handled);
    });
    return handled;
}

bool event_dispatch_app_command(void *window, void *source, int32_t command, int32_t device,
                                int32_t key_state)
{
    // Starts at 0 so that a window without a handler reports the command as not handled. As with
    // the wheel, a single handler decides.
    int handled = 0;
    dispatch(EVENT_APP_COMMAND, EVENT_ANY, window, EVENT_ANY_WORD,
             [&](const HandlerRecord &r, bool *) {
                 return handler_of<EventAppCommandHandler>(r)(r.object, r.user, source, command,
                                                              device, key_state, &handled);
             });
    return handled;
}
