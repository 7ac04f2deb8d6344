/* A drag source on the X side for the journeys: drops one file or directory onto whatever
 * window of the display lies under a point of the root window, as a file manager would,
 * through the X drag-and-drop protocol (version 5). The data offered is text/uri-list.
 *   xdrop X Y URI REPORT
 * Writes what the target answered to the report file, ending with "exit N": 0 when the
 * target took the drop and said it was finished, 1 when it refused it, 2 on any other
 * failure (no target, no answer in time). Started from a Windows program under Wine, it
 * gives no exit code to wait for: the caller waits for the report's last line. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

enum { VERSION = 5, LIMIT_SECONDS = 10 };

static FILE *report;
static Display *display;
static Window source;
static Atom aware, enter, position, status, leave, drop, finished, selection, uri_list, copy;

/* One line of the report, on the disk at once. */
static void say(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vfprintf(report, format, arguments);
    va_end(arguments);
    fputc('\n', report);
    fflush(report);
}

/* The report's last line, which tells the caller the drop is over. */
static int end(int code)
{
    say("exit %d", code);
    fclose(report);
    return code;
}

/* The topmost window under the point that takes drops: the search goes down from the root
 * through the children that contain the point. */
static Window target_at(int x, int y)
{
    Window window = DefaultRootWindow(display), child = None;
    int local_x, local_y;
    for (;;) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char *data = NULL;
        if (XGetWindowProperty(display, window, aware, 0, 1, False, XA_ATOM, &type, &format,
                               &count, &after, &data) == Success && data) {
            XFree(data);
            if (type == XA_ATOM && count == 1)
                return window;
        }
        if (!XTranslateCoordinates(display, DefaultRootWindow(display), window, x, y, &local_x,
                                   &local_y, &child) || child == None)
            return None;
        window = child;
    }
}

static void send_to(Window target, Atom message, long l1, long l2, long l3, long l4)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = message;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)source;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

/* The target's copy of the selection: the list, or a refusal for any other form. */
static void serve(const XSelectionRequestEvent *request, const char *uri)
{
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.time = request->time;
    reply.xselection.property = None;
    if (request->selection == selection && request->target == uri_list) {
        Atom property = request->property != None ? request->property : request->target;
        char list[4096];
        snprintf(list, sizeof list, "%s\r\n", uri);
        XChangeProperty(display, request->requestor, property, uri_list, 8, PropModeReplace,
                        (const unsigned char *)list, (int)strlen(list));
        reply.xselection.property = property;
    }
    char *name = XGetAtomName(display, request->target);
    say("conversion to %s asked, %s", name,
        reply.xselection.property != None ? "served" : "refused");
    XFree(name);
    XSendEvent(display, request->requestor, False, NoEventMask, &reply);
    XFlush(display);
}

/* The next client message of this type to the source, serving conversions meanwhile;
 * 0 when none comes in time. */
static int wait_for(Atom message, const char *uri, XClientMessageEvent *found)
{
    time_t deadline = time(NULL) + LIMIT_SECONDS;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest)
                serve(&event.xselectionrequest, uri);
            else if (event.type == ClientMessage && event.xclient.message_type == message) {
                *found = event.xclient;
                return 1;
            }
        }
        time_t now = time(NULL);
        if (now >= deadline)
            return 0;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ConnectionNumber(display), &readable);
        struct timeval wait = {deadline - now, 0};
        select(ConnectionNumber(display) + 1, &readable, NULL, NULL, &wait);
    }
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: xdrop X Y URI REPORT\n");
        return 2;
    }
    report = fopen(argv[4], "w");
    if (!report) {
        perror(argv[4]);
        return 2;
    }
    int x = atoi(argv[1]), y = atoi(argv[2]);
    const char *uri = argv[3];
    display = XOpenDisplay(NULL);
    if (!display) {
        say("cannot open the display \"%s\"", getenv("DISPLAY") ? getenv("DISPLAY") : "");
        return end(2);
    }
    aware = XInternAtom(display, "XdndAware", False);
    enter = XInternAtom(display, "XdndEnter", False);
    position = XInternAtom(display, "XdndPosition", False);
    status = XInternAtom(display, "XdndStatus", False);
    leave = XInternAtom(display, "XdndLeave", False);
    drop = XInternAtom(display, "XdndDrop", False);
    finished = XInternAtom(display, "XdndFinished", False);
    selection = XInternAtom(display, "XdndSelection", False);
    uri_list = XInternAtom(display, "text/uri-list", False);
    copy = XInternAtom(display, "XdndActionCopy", False);

    Window target = target_at(x, y);
    if (target == None) {
        say("no window at %d,%d takes drops", x, y);
        return end(2);
    }
    source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, selection, source, CurrentTime);
    if (XGetSelectionOwner(display, selection) != source) {
        say("cannot own the drop selection");
        return end(2);
    }
    say("target window 0x%lx at %d,%d", (unsigned long)target, x, y);

    XClientMessageEvent answer;
    send_to(target, enter, (long)VERSION << 24, (long)uri_list, None, None);
    send_to(target, position, 0, ((long)x << 16) | y, CurrentTime, (long)copy);
    if (!wait_for(status, uri, &answer)) {
        say("no status from the target");
        send_to(target, leave, 0, 0, 0, 0);
        return end(2);
    }
    if (!(answer.data.l[1] & 1)) {
        say("the target refuses the drop here");
        send_to(target, leave, 0, 0, 0, 0);
        return end(1);
    }
    char *action = answer.data.l[4] ? XGetAtomName(display, (Atom)answer.data.l[4]) : NULL;
    say("accepted with action %s", action ? action : "none");
    if (action)
        XFree(action);
    send_to(target, drop, 0, CurrentTime, 0, 0);
    if (!wait_for(finished, uri, &answer)) {
        say("the target did not finish the drop");
        return end(2);
    }
    say("finished, %s", answer.data.l[1] & 1 ? "performed" : "not performed");
    XCloseDisplay(display);
    return end(answer.data.l[1] & 1 ? 0 : 1);
}
