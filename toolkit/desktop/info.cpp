// The Info window from the toolkit's template 3. A link's address is the messages file's
// text for its token, taken as data: it is never used as a format.
#include "toolkit/desktop/info.h"

#include <cstring>

#include "toolkit/base/messages.h"
#include "toolkit/desktop/event.h"
#include "toolkit/desktop/pointer.h"
#include "toolkit/desktop/menu.h"
#include "toolkit/services/shell.h"
#include "toolkit/base/strings.h"
#include "toolkit/desktop/focus.h"
#include "toolkit/desktop/icon.h"
#include "toolkit/desktop/template.h"
#include "toolkit/desktop/window.h"

// Runs one Info window from opening to closing. Opening creates it from the template, fills its
// icons, registers the handlers and shows it last; while info_window is set, a further request
// only brings that window to the front. OK, the close event and key 27 all end in info_close,
// which undoes the registrations before deleting the window. A click on a link icon is turned into
// an address and handed to the shell.
HWND info_window;

namespace {

struct Link {
    int icon;
    const char *scheme;
    const char *token;
};

const Link links[] = {
    {INFO_EMAIL, "mailto:", "EMAIL"},
    {INFO_WEB, "", "WEB"},
    {INFO_HOME, "", "HOME"},
};

TemplateEntry toolkit_templates[] = {
    {TEMPLATE_INFO, nullptr, "Info"},
    {0, nullptr, nullptr},
};
TemplateLink toolkit_template_link;

// Help texts for the window come from its template.
void *const HELP_FROM_TEMPLATE = reinterpret_cast<void *>(3);

// Declared early because the handlers call it and it names them in turn.
ErrorBlock *info_close(void);

ErrorBlock *on_click(void *, void *, const PointerBlock *pointer)
{
    if (pointer->icon == INFO_OK)
        return info_close();
    char target[256];
    // The window stays open; the shell opens the address in a normal window.
    if (info_link_target(pointer->icon, target, sizeof target))
        return shell_execute(info_window, "open", target, nullptr, nullptr);
    // Clicks on other icons, or on a link whose address does not fit, do nothing.
    return nullptr;
}

ErrorBlock *on_close(void *, void *)
{
    return info_close();
}

ErrorBlock *on_key(void *, void *, int, int32_t *key)
{
    if (*key != 27)
        return nullptr;
    *key = -1;
    return info_close();
}

ErrorBlock *info_close(void)
{
    // Each call repeats the function, window and last argument used when the window was opened.
    event_deregister_click(on_click, info_window, nullptr);
    event_deregister_close(on_close, info_window, nullptr);
    event_deregister_key(on_key, info_window, nullptr);
    event_deregister_help(nullptr, info_window, HELP_FROM_TEMPLATE);
    // The owner has to be read while the window still exists.
    HWND parent = GetWindow(info_window, GW_OWNER);
    // The error is kept until the focus has gone back, so a failed deletion does not skip that
    // step.
    ErrorBlock *e = window_delete(&info_window);
    focus_returns(parent);
    return e;
}

}  // namespace

ErrorBlock *info_templates_load(void)
{
    return template_load(nullptr, nullptr, toolkit_templates, &toolkit_template_link);
}

bool info_link_target(int icon, char *target, int size)
{
    for (const Link &link : links) {
        if (link.icon != icon)
            continue;
        const char *address = messages_lookup(link.token);
        // Using >= leaves room for the terminator: "mailto:" is 7 characters, so a 256-byte buffer
        // takes an address of up to 248. On false, target is left unwritten.
        if (strlen(link.scheme) + strlen(address) >= static_cast<size_t>(size))
            return false;
        strcpy(target, link.scheme);
        strcat(target, address);
        return true;
    }
    return false;
}

ErrorBlock *info_window_open(HWND parent, int version, const char *date)
{
    return info_window_open_named(parent, version, date, nullptr);
}

ErrorBlock *info_window_open_named(HWND parent, int version, const char *date,
                                   const char *name_format)
{
    // The version, date and name passed in are not applied to a window that is already open.
    if (info_window)
        return window_to_front(info_window, 0, nullptr);
    ErrorBlock *e = window_create_child_titled(TEMPLATE_INFO, "{ABOUT}", &info_window, parent);
    if (e)
        return e;
    icon_set_text_format(info_window, INFO_VERSION, "%d.%02d %s", version / 100, version % 100,
                         date);
    // name_format is itself the format and no arguments follow it, so it must not ask for any.
    icon_set_text_format(info_window, INFO_NAME, name_format ? name_format : "{NAME}");
    icon_set_text_format(info_window, INFO_COPYRIGHT, "{COPY}");
    icon_set_text_format(info_window, INFO_AUTHOR, "{AUTHOR}");
    // From here the first error skips the remaining steps and is returned. The handlers are in
    // place before the window is shown.
    e = event_register_click(on_click, info_window, nullptr);
    if (!e)
        e = event_register_close(on_close, info_window, nullptr);
    if (!e)
        e = event_register_key(on_key, info_window, nullptr);
    if (!e)
        e = event_register_help(nullptr, info_window, HELP_FROM_TEMPLATE);
    if (!e)
        e = window_open_centred(info_window, 0);
    if (!e)
        e = icon_place_caret_at_end(info_window, INFO_OK);
    return e;
}
