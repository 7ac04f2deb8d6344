/* Keeps the window state (the WM_STATE property) of the display's top-level windows as a
 * window manager would: normal while a window is mapped, withdrawn once it is unmapped. It
 * does nothing else: it redirects no request, moves no window and gives no focus.
 * The virtual display has no window manager, and Wine waits two seconds for one to mark
 * every managed window it hides (it waits until the window's state has changed); with the
 * state kept here, a managed window hides at once.
 *   window_states      (DISPLAY: the display; ends with it) */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>

enum { WITHDRAWN = 0, NORMAL = 1 };

static Atom wm_state;

static void set_state(Display *display, Window window, long state)
{
    long value[2] = {state, None};
    XChangeProperty(display, window, wm_state, wm_state, 32, PropModeReplace,
                    (unsigned char *)value, 2);
}

/* A window that vanished before its state was set is no error of ours. */
static int ignore_error(Display *display, XErrorEvent *error)
{
    (void)display;
    (void)error;
    return 0;
}

int main(void)
{
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "window_states: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignore_error);
    wm_state = XInternAtom(display, "WM_STATE", False);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        /* Windows that bypass a window manager (override-redirect) have no state. */
        if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display) &&
            !event.xmap.override_redirect)
            set_state(display, event.xmap.window, NORMAL);
        else if (event.type == UnmapNotify && event.xunmap.event == DefaultRootWindow(display))
            set_state(display, event.xunmap.window, WITHDRAWN);
        XFlush(display);
    }
}
