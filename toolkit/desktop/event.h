// The event registry: one table of handler records binding an event code, a sub-code, an
// object (usually a window), a user word and a handler, and the dispatchers that raise the
// numbered events. Dispatches may nest and handlers may register and deregister (themselves
// included) while one runs: each dispatch keeps a cursor that removals keep valid.
#ifndef TF_TOOLKIT_DESKTOP_EVENT_H
#define TF_TOOLKIT_DESKTOP_EVENT_H

#include <cstdint>

#include "toolkit/base/error.h"

// Event codes.
enum {
    EVENT_NULL = 0,               // idle: no message waiting and idle handlers exist
    EVENT_REDRAW = 1,
    EVENT_MOVED = 2,              // window moved, sized or shown
    EVENT_CLOSE = 3,
    EVENT_CLICK = 6,
    EVENT_KEY = 8,
    EVENT_CARET = 11,             // caret gained or lost
    EVENT_MESSAGE = 17,           // user message, sub-code = message number
    EVENT_POLL_RETURNED = -2,
    EVENT_POLL_STARTING = -3,
    EVENT_DATA_LOAD = -6,
    EVENT_DATA_LOADED = -7,
    EVENT_DATA_CHECK = -8,
    EVENT_BROADCAST = -10,
    EVENT_RAW_LOOP_MESSAGE = -11, // raw messages: per message number and window,
    EVENT_RAW_PROC_MESSAGE = -12,
    EVENT_RAW_LOOP_ANY = -13,     // for any window,
    EVENT_RAW_PROC_ANY = -14,
    EVENT_RAW_LOOP_WINDOW = -29,  // and per window; "loop" from the message loop, "proc"
    EVENT_RAW_PROC_WINDOW = -30,  // from a toolkit window procedure
    EVENT_HELP = -16,
    EVENT_POINTER_MOVED = -17,
    EVENT_ACTIVATE = -18,
    EVENT_POINTER_SHAPE = -19,
    EVENT_ICON_TEXT = -20,
    EVENT_ICON_FOCUS = -21,
    EVENT_PARENT_DELETED = -23,
    EVENT_PARENT_CLOSED = -24,
    EVENT_MOUSE_HOOK = -25,
    EVENT_HOT_KEY = -26,
    EVENT_WHEEL = -27,
    EVENT_APP_COMMAND = -28,
};

// Broadcast sub-codes raised at start-up and close-down.
enum {
    BROADCAST_APP_STARTED = 3,          // the application's initialisation is complete
    BROADCAST_APP_CLOSING = 4,          // before the scrap area is removed
    BROADCAST_SPRITES_LOADED = 0x10000,
    BROADCAST_SPRITES_READY = 0x10006,  // right after BROADCAST_SPRITES_LOADED
    BROADCAST_MESSAGES_LOADED = 0x10001,
    BROADCAST_POLLING = 0x10007,        // just before the first poll
};

// User message numbers raised by the toolkit.
enum {
    MESSAGE_QUIT = 0,
    MESSAGE_DISPLAY_CHANGED = 9,        // palette or display change
    MESSAGE_FONTS_CHANGED = 0x88000,
};

// The key value that matches any record field in event_cursor_next.
const int32_t EVENT_ANY = -1;
inline void *const EVENT_ANY_WORD = reinterpret_cast<void *>(intptr_t(-1));

// Records defined by their own modules; events only pass them through.
struct PointerBlock;
struct WindowState;

// A window message as raw-message and user-message handlers see it.
struct MessageBlock {
    void *window;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

// Handlers, by what they receive, with the codes they serve. Out-parameters start at 0 for
// each handler unless noted.
typedef void (*EventHandler)(void);  // a stored handler of any of the types below
typedef ErrorBlock *(*EventIdleHandler)(void *object);                   // 0, -2, -3
typedef ErrorBlock *(*EventBroadcastHandler)(int32_t sub_code, void *object,
                                             intptr_t argument1, intptr_t argument2);  // -10
typedef ErrorBlock *(*EventWindowHandler)(void *window, void *user);     // 1, 3, -23, -24
typedef ErrorBlock *(*EventMovedHandler)(void *window, void *user, const WindowState *state);
typedef ErrorBlock *(*EventPointerHandler)(void *window, void *user,
                                           const PointerBlock *pointer);  // 6, -17
// The key code is passed on from handler to handler; setting it to -1 claims the key.
typedef ErrorBlock *(*EventKeyHandler)(void *window, void *user, int icon, int32_t *key);
// 11: 1 gained, 0 lost; -26: the record's sub-code.
typedef ErrorBlock *(*EventWindowWordHandler)(void *window, void *user, int32_t value);
typedef ErrorBlock *(*EventMessageHandler)(MessageBlock *message, int *claimed);  // 17
// -6: the last argument is always 0.
typedef ErrorBlock *(*EventDataLoadHandler)(const char *path, int32_t file_type, void *user,
                                            int32_t zero);
typedef ErrorBlock *(*EventDataLoadedHandler)(void *user);               // -7
typedef ErrorBlock *(*EventDataCheckHandler)(const char *path, int32_t file_type,
                                             const PointerBlock *drop, void *user,
                                             int *accept);               // -8
// -11 to -14, -29, -30: result and result_handled are shared by every handler of the message.
typedef ErrorBlock *(*EventRawHandler)(MessageBlock *message, void *user, int *claimed,
                                       intptr_t *result, int *result_handled);
// -16: text starts null; a text set stays valid until the popup is shown.
typedef ErrorBlock *(*EventHelpHandler)(void *window, void *user, int icon, const char **text);
typedef ErrorBlock *(*EventActivateHandler)(void *window, void *user, void *other,
                                            int32_t state);              // -18
typedef ErrorBlock *(*EventPointerShapeHandler)(void *window, void *user,
                                                const PointerBlock *pointer,
                                                int *handled);           // -19
typedef ErrorBlock *(*EventIconTextHandler)(void *window, int icon, void *user);  // -20
typedef ErrorBlock *(*EventIconFocusHandler)(void *window, int icon, int gained,
                                             void *user);                // -21
// -25: mouse_data is the hook's mouse record; setting swallow discards the mouse message.
typedef ErrorBlock *(*EventMouseHookHandler)(void *object, void *user, void *window,
                                             const void *mouse_data, uint32_t message,
                                             int *swallow);
typedef ErrorBlock *(*EventWheelHandler)(void *window, void *user, int32_t delta,
                                         int32_t key_state, int horizontal,
                                         int *handled);                  // -27
typedef ErrorBlock *(*EventAppCommandHandler)(void *window, void *user, void *source,
                                              int32_t command, int32_t device,
                                              int32_t key_state, int *handled);  // -28

// Stores any typed handler in a record; the dispatcher of its code calls it with its type.
template <typename F> inline EventHandler event_handler(F *handler)
{
    return reinterpret_cast<EventHandler>(handler);
}

// One registered handler: five 32-bit words.
struct HandlerRecord {
    int32_t code;
    int32_t sub_code;
    void *object;
    void *user;
    EventHandler handler;
};
static_assert(sizeof(HandlerRecord) == 20, "a handler record is five 32-bit words");

// A running dispatch's position in the table, linked into the registry's cursor list.
struct EventCursor {
    int index;  // the record last matched; -1 before the first search
    EventCursor *previous;
    EventCursor *next;
};

// The registry. Initialising again starts a fresh, empty registry.
[[nodiscard]] ErrorBlock *event_registry_initialise(void);
// Error 20 before event_registry_initialise. added (may be null) is 0 for a duplicate.
[[nodiscard]] ErrorBlock *event_register(int32_t code, int32_t sub_code, void *object, void *user,
                                         EventHandler handler, int *added);
// A missing record or a missing table is no error. removed may be null.
void event_deregister(int32_t code, int32_t sub_code, void *object, void *user,
                      EventHandler handler, int *removed);
int event_count(void);
// The record at an index found by event_cursor_next; read it again after calling a
// handler, since the table may move or change.
const HandlerRecord *event_record(int index);
int event_idle_count(void);

// Cursors: EVENT_ANY / EVENT_ANY_WORD match any value; the handler is never compared.
void event_cursor_begin(EventCursor *cursor);
int event_cursor_next(EventCursor *cursor, int32_t code, int32_t sub_code, void *object,
                      void *user);
void event_cursor_restart(EventCursor *cursor);
void event_cursor_end(EventCursor *cursor);

// Registration with fixed record values.
[[nodiscard]] ErrorBlock *event_register_null(EventIdleHandler handler, void *object);
void event_deregister_null(EventIdleHandler handler, void *object);
[[nodiscard]] ErrorBlock *event_register_broadcast(EventBroadcastHandler handler, void *object,
                                                   int32_t sub_code);
void event_deregister_broadcast(EventBroadcastHandler handler, void *object, int32_t sub_code);
[[nodiscard]] ErrorBlock *event_register_close(EventWindowHandler handler, void *window,
                                               void *user);
void event_deregister_close(EventWindowHandler handler, void *window, void *user);
[[nodiscard]] ErrorBlock *event_register_click(EventPointerHandler handler, void *window,
                                               void *user);
void event_deregister_click(EventPointerHandler handler, void *window, void *user);
[[nodiscard]] ErrorBlock *event_register_key(EventKeyHandler handler, void *window, void *user);
void event_deregister_key(EventKeyHandler handler, void *window, void *user);
[[nodiscard]] ErrorBlock *event_register_data_load(EventDataLoadHandler handler, void *window,
                                                   void *user);
void event_deregister_data_load(EventDataLoadHandler handler, void *window, void *user);
[[nodiscard]] ErrorBlock *event_register_data_check(EventDataCheckHandler handler, void *window,
                                                    void *user);
void event_deregister_data_check(EventDataCheckHandler handler, void *window, void *user);
// A null handler is valid: the help request then asks the toolkit's help table.
[[nodiscard]] ErrorBlock *event_register_help(EventHelpHandler handler, void *window, void *user);
void event_deregister_help(EventHelpHandler handler, void *window, void *user);
// Installs the thread's mouse hook with the first registration and removes it with the
// last deregistration: calls must pair up, even for duplicates.
[[nodiscard]] ErrorBlock *event_register_mouse_hook(EventMouseHookHandler handler, void *object,
                                                    void *user);
void event_deregister_mouse_hook(EventMouseHookHandler handler, void *object, void *user);
[[nodiscard]] ErrorBlock *event_register_message(EventMessageHandler handler, int32_t number);

// Dispatchers. Unless noted, handler errors are reported and the dispatch carries on, and
// the result is the number of handlers called.
// 0, -2, -3: every handler; errors are ignored.
void event_dispatch_poll(int32_t code);
// -10: every handler until one returns an error, which is returned.
[[nodiscard]] ErrorBlock *event_broadcast(int32_t sub_code, intptr_t argument1, intptr_t argument2);
// 1 (all; 0 handlers means default processing), 3 (first; 0 handlers means the caller
// releases the pointer and hides the window), -23, -24 (first).
int event_dispatch_window(int32_t code, void *window);
int event_dispatch_moved(void *window, const WindowState *state);
// 6 (first), -17 (all).
int event_dispatch_pointer(int32_t code, void *window, const PointerBlock *pointer);
// Until claimed; true when a handler set the key code to -1.
bool event_dispatch_key(void *window, int icon, int32_t *key);
int event_dispatch_caret(void *window, int gained);
int event_dispatch_hot_key(void *window, int32_t number);
// 17 for message->message; true when any handler claimed it.
bool event_dispatch_message(MessageBlock *message);
// -8, then -6 when the handler accepted, then -7 when a -6 handler succeeded. The file type
// gets 0x1000 added for a directory.
void event_dispatch_dropped_file(void *window, const char *path, const PointerBlock *drop);
// The three raw stages for a message: code is EVENT_RAW_LOOP_MESSAGE from the message loop
// or EVENT_RAW_PROC_MESSAGE from a window procedure. True when any handler claimed it.
bool event_dispatch_raw(int32_t code, MessageBlock *message, intptr_t *result,
                        int *result_handled);
// -16, first record only; errors are dropped.
enum {
    HELP_NO_RECORD = 0,   // no record for the window
    HELP_ANSWERED = 1,    // a handler ran; *text is its text or null
    HELP_FROM_TABLE = 2,  // the record has no handler: ask the toolkit's help table
};
int event_dispatch_help(void *window, int icon, const char **text);
int event_dispatch_activate(void *window, void *other, int32_t state);
// -19: true when a handler set the pointer shape.
bool event_dispatch_pointer_shape(void *window, const PointerBlock *pointer);
int event_dispatch_icon_text(void *window, int icon);
int event_dispatch_icon_focus(void *window, int icon, int gained);
// -27 and -28, first: true when the handler handled it.
bool event_dispatch_wheel(void *window, int32_t delta, int32_t key_state, int horizontal);
bool event_dispatch_app_command(void *window, void *source, int32_t command, int32_t device,
                                int32_t key_state);

#endif
