// Driving the real program as a person would: starting it without waiting, finding its
// windows by title, reading their controls back (texts, check states, enabled state, focus)
// and giving it real input through the system's input queue (SendInput: pointer moves,
// clicks and keys go to whatever window is under the pointer or has the focus).
#ifndef TF_TESTS_JOURNEYS_DESKTOP_H
#define TF_TESTS_JOURNEYS_DESKTOP_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "fixture/program_start.h"

// One running instance of the program.
class Desktop {
public:
    // The program ends with the object if a test left it running.
    explicit Desktop(const std::vector<std::string> &arguments);

    bool started() const { return program_.started(); }
    // Waits for a visible top-level window of the program with this title; null after the
    // time limit (which is a test failure).
    HWND window(const std::string &title, DWORD limit_ms = 20000);
    // True when the program has no visible window of this title (waiting up to limit_ms).
    bool gone(const std::string &title, DWORD limit_ms = 10000);
    // The message boxes it shows: the text of the next one, answered with Return (real
    // input) or with a click on the button given, or "" when none comes within the limit.
    // With icon, also the icon it showed (box_icon), read before the answer.
    std::string answer_box(DWORD limit_ms = 20000, std::string *icon = nullptr, int button = 0);
    // The icon a message box shows, known by its pixels on the screen: "stop", "warning",
    // "information", or "" for none of these.
    static std::string box_icon(HWND box);
    // The next message box, once its text is filled in; null when none comes within the limit.
    HWND box(DWORD limit_ms = 20000);
    // Waits for the program to end; false when it is still running after the limit.
    bool ended(DWORD limit_ms = 20000, DWORD *exit_code = nullptr);

    // Controls, read through their window messages.
    static std::string text(HWND window, int icon);
    static bool checked(HWND window, int icon);
    static bool enabled(HWND window, int icon = -1);
    // The identifier of the control with the focus in the window's thread, -1 for the
    // window itself, 0 when the focus is elsewhere.
    static int focus(HWND window);

    // Real input.
    static void click(HWND window, int icon);       // the control's centre (icon -1: client)
    static void click_at(int x, int y);              // screen pixels
    static void keys(HWND window, const std::vector<WORD> &virtual_keys);  // pressed together
    // Keys pressed together, going wherever the program put the focus: no window is brought
    // to the front first.
    static void press(const std::vector<WORD> &virtual_keys);
    // A key pressed with the window in front and held down until it is released.
    static void hold(HWND window, WORD virtual_key);
    static void release(WORD virtual_key);
    static void type(HWND window, const std::string &text);
    // Clicks into the field, replaces its text by typing and waits until it shows the text
    // (a test failure when it never does).
    static void select_all_and_type(HWND window, int icon, const std::string &text);
    static void focus_window(HWND window);
    // A menu's popup is showing in the thread of window.
    static bool menu_open(HWND window);
    // Chooses a menu entry of window with the keyboard: Alt and the menu's letter, again when
    // no menu opens (the keys went elsewhere), then, once the menu shows, the entry's letter.
    static void menu(HWND window, WORD menu_letter, WORD entry_letter);

    // Waits until the window's thread is back in its message loop, so that the input it was
    // handling has been handled whole: a message sent to it is answered only there. A key
    // that moves the focus is seen to have moved it before the dialog manager has moved the
    // default button after it. False when the thread does not answer within 5 s.
    static bool served(HWND window);

    // Waits until the condition holds (polling every 50 ms); false after the limit.
    static bool until(const std::function<bool()> &condition, DWORD limit_ms = 20000);

private:
    fixture::Program program_;
};

// Where the recorder program writes the shell "open" commands it received, one line each:
// the recorder replaces the viewers of text files, web and mail addresses and folders in
// the test prefix, so nothing leaves the machine. The file is emptied by recorded_reset.
void recorder_install(void);
void recorded_reset(void);
std::vector<std::string> recorded(void);
// The recorder's viewer window (see recorder.cpp), or null.
HWND recorder_viewer(void);

// The running processes of a program (the leaf of its file name, any case) with their
// command lines, read from each process's own parameters.
struct Running {
    DWORD id;
    std::string command_line;
};
std::vector<Running> running(const std::string &program);
void end_process(DWORD id);

#endif
