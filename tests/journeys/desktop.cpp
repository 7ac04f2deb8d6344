// The desktop driver: real input through SendInput (the foreground window takes the keys,
// the window under the pointer the clicks), controls read back with their messages, which
// Wine carries across processes for the standard controls.
#include "journeys/desktop.h"

#include <cstdlib>
#include <cstring>

#include <shlwapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

// The log's path comes from TF_RECORDER_LOG; when it is unset the result is an empty string, since
// std::string must not be built from a null pointer.
std::string recorder_log(void)
{
    const char *path = getenv("TF_RECORDER_LOG");
    return path ? path : "";
}

}  // namespace

// A constructor cannot use gtest's ASSERT macros, which return from the function, so a failed
// start is only recorded and the test runs on.
Desktop::Desktop(const std::vector<std::string> &arguments)
    : program_(fixture::from_environment("TF_PROGRAM"), arguments)
{
    if (!program_.started())
        ADD_FAILURE() << "cannot start " << program_.command() << " (TF_PROGRAM)";
}

bool Desktop::until(const std::function<bool()> &condition, DWORD limit_ms)
{
    return fixture::wait_for(condition, limit_ms);
}

HWND Desktop::window(const std::string &title, DWORD limit_ms)
{
    HWND found = nullptr;
    // The condition stores the handle as it polls, so the last look-up is also the result: null
    // after a time-out, which is recorded as a failure but does not stop the caller.
    if (!until([&] { return (found = fixture::top_window_titled(program_.id(), title)); },
               limit_ms))
        ADD_FAILURE() << "no window \"" << title << "\"";
    return found;
}

bool Desktop::gone(const std::string &title, DWORD limit_ms)
{
    return until([&] { return fixture::top_window_titled(program_.id(), title) == nullptr; },
                 limit_ms);
}

// Returns null without recording a failure, so that a test can also check that no box comes. The
// explicit null matters: after a time-out the local handle may still name a box whose text was
// empty.
HWND Desktop::box(DWORD limit_ms)
{
    HWND box = nullptr;
    // A box counts once its text is filled in.
    if (!until([&] {
            box = fixture::box_of(program_.id());
            return box && !fixture::box_text(box).empty();
        }, limit_ms))
        return nullptr;
    return box;
}

// Reads the box's text, and its icon when asked, before dismissing it, because neither can be read
// once the box is gone. A button of 0 means Return. The result is empty when no box came.
std::string Desktop::answer_box(DWORD limit_ms, std::string *icon, int button)
{
    HWND box = this->box(limit_ms);
    if (!box)
        return "";
    std::string text = fixture::box_text(box);
    // The text may be there before the icon is drawn.
    if (icon)
        until([&] { return !(*icon = box_icon(box)).empty(); }, 3000);
    focus_window(box);
    if (button)
        click(box, button);
    else
        keys(box, {VK_RETURN});
    // Waiting for the box to go keeps the next input from landing in it. A hidden box counts as
    // gone, and the text is returned even if the wait runs out.
    until([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10000);
    return text;
}

bool Desktop::ended(DWORD limit_ms, DWORD *exit_code)
{
    return program_.ended(limit_ms, exit_code);
}

namespace {

// Enumeration callback: returning FALSE stops at the first icon control, whose handle goes out
// through data. The static control's type is a number in the low style bits, not a flag, so it is
// masked and compared whole.
BOOL CALLBACK find_icon_control(HWND window, LPARAM data)
{
    char class_name[16] = "";
    GetClassNameA(window, class_name, sizeof class_name);
    LONG style = GetWindowLongA(window, GWL_STYLE);
    if (strcmp(class_name, "Static") != 0 || (style & SS_TYPEMASK) != SS_ICON)
        return TRUE;
    *reinterpret_cast<HWND *>(data) = window;
    return FALSE;
}

// The pixels of a width x height bitmap, top row first, 32 bits each.
std::vector<DWORD> pixels_of(HDC dc, HBITMAP bitmap, int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for a top-down image; a positive one would put the bottom row first.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // At 32 bits a pixel the rows need no padding, so width times height values is exactly what
    // GetDIBits fills.
    std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
    GetDIBits(dc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    return pixels;
}

}  // namespace

// Gives "stop", "warning" or "information", or an empty string when the box has no icon control or
// no picture matches. The match is exact, so a half-drawn or partly covered icon fails too, which
// is why answer_box polls this.
std::string Desktop::box_icon(HWND box)
{
    // An icon handle means nothing outside the process that loaded it, so the box's icon
    // control is read off the screen and matched against each system icon drawn here on the
    // dialog's background.
    HWND control = nullptr;
    EnumChildWindows(box, find_icon_control, reinterpret_cast<LPARAM>(&control));
    if (!control)
        return "";
    RECT area;
    GetClientRect(control, &area);
    POINT origin = {0, 0};
    ClientToScreen(control, &origin);
    int width = area.right;
    int height = area.bottom;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
    // before each pixels_of call.
    SelectObject(dc, old);
    std::vector<DWORD> shown = pixels_of(dc, bitmap, width, height);
    static const struct {
        const char *name;
        LPCSTR icon;
    } icons[] = {{"stop", IDI_HAND}, {"warning", IDI_EXCLAMATION}, {"information", IDI_ASTERISK}};
    std::string found;
    for (const auto &icon : icons) {
        // The bitmap that held the screen copy can be drawn over, since its pixels are already in
        // shown.
        old = SelectObject(dc, bitmap);
        RECT all = {0, 0, width, height};
        FillRect(dc, &all, GetSysColorBrush(COLOR_3DFACE));
        DrawIconEx(dc, 0, 0, LoadIconA(nullptr, icon.icon), 0, 0, 0, nullptr, DI_NORMAL);
        SelectObject(dc, old);
        if (pixels_of(dc, bitmap, width, height) == shown) {
            found = icon.name;
            break;
        }
    }
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return found;
}

std::string Desktop::text(HWND window, int icon)
{
    return fixture::control_text(window, icon);
}

// A control that does not answer within five seconds leaves state at 0 and so reads as not
// checked, as does a button in the indeterminate state.
bool Desktop::checked(HWND window, int icon)
{
    DWORD_PTR state = 0;
    SendMessageTimeoutA(GetDlgItem(window, icon), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000,
                        &state);
    return state == BST_CHECKED;
}

bool Desktop::enabled(HWND window, int icon)
{
    return IsWindowEnabled(icon == -1 ? window : GetDlgItem(window, icon)) != 0;
}

// Returns the control's identifier, -1 when the window itself has the focus, and 0 when the focus
// is elsewhere or in something that is not a direct child. GetFocus would only see this thread's
// own windows, hence GetGUIThreadInfo.
int Desktop::focus(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) || !info.hwndFocus)
        return 0;
    if (info.hwndFocus == window)
        return -1;
    if (GetParent(info.hwndFocus) != window)
        return 0;
    return GetDlgCtrlID(info.hwndFocus);
}

// WM_NULL does nothing in the window, so an answer shows only that its thread is handling
// messages.
bool Desktop::served(HWND window)
{
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) != 0;
}

void Desktop::focus_window(HWND window)
{
    fixture::bring_to_front(window);
}

bool Desktop::menu_open(HWND window)
{
    DWORD thread = GetWindowThreadProcessId(window, nullptr);
    // Open menus are top-level windows of the system class "#32768". Passing the last one found
    // continues the search after it, and the thread check leaves out menus of other programs.
    for (HWND popup = nullptr; (popup = FindWindowExA(nullptr, popup, "#32768", nullptr));) {
        if (IsWindowVisible(popup) && GetWindowThreadProcessId(popup, nullptr) == thread)
            return true;
    }
    return false;
}

// The menu keys are pressed again only while no menu shows, up to three times two seconds, because
// a repeat with the menu open would go into the menu. The entry letter is sent even after a
// failure, as EXPECT_TRUE does not return.
void Desktop::menu(HWND window, WORD menu_letter, WORD entry_letter)
{
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; attempt++) {
        keys(window, {VK_MENU, menu_letter});
        opened = until([&] { return menu_open(window); }, 2000);
    }
    EXPECT_TRUE(opened) << "no menu opened for " << char(menu_letter);
    keys(window, {entry_letter});
}

void Desktop::click_at(int x, int y)
{
    fixture::click_at(x, y);
}

// Clicks the middle of the control in screen coordinates: edges at 100 and 180 give x = 140. An
// icon of -1 stands for the window itself.
void Desktop::click(HWND window, int icon)
{
    HWND control = icon == -1 ? window : GetDlgItem(window, icon);
    RECT rect;
    GetWindowRect(control, &rect);
    focus_window(window);
    click_at((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

void Desktop::keys(HWND window, const std::vector<WORD> &virtual_keys)
{
    fixture::press_in(window, virtual_keys);
}

void Desktop::press(const std::vector<WORD> &virtual_keys)
{
    fixture::press(virtual_keys);
}

// The key stays down until release is called with the same key, so the two must be paired or later
// input is affected.
void Desktop::hold(HWND window, WORD virtual_key)
{
    focus_window(window);
    fixture::send_key(virtual_key, false);
}

void Desktop::release(WORD virtual_key)
{
    fixture::send_key(virtual_key, true);
}

void Desktop::type(HWND window, const std::string &text)
{
    focus_window(window);
    for (char c : text) {
        // VkKeyScanA gives the key in the low byte and the shift state in the high one: on a US
        // layout 'A' is 0x0141, key 0x41 with Shift, and 'a' is 0x0041. Only Shift is applied, so
        // the text must need no other modifier.
        SHORT scan = VkKeyScanA(c);
        bool shift = (scan >> 8) & 1;
        if (shift)
            fixture::send_key(VK_SHIFT, false);
        fixture::send_key(LOBYTE(scan), false);
        fixture::send_key(LOBYTE(scan), true);
        if (shift)
            fixture::send_key(VK_SHIFT, true);
    }
}

void Desktop::select_all_and_type(HWND window, int icon, const std::string &text)
{
    // Done again when the keys went elsewhere: a window that has only just appeared may not
    // take the focus at the first click. Waiting for the text also makes sure that the keys
    // have been served before whatever the test does next.
    for (int attempt = 0; attempt < 3; attempt++) {
        click(window, icon);
        if (!until([&] { return focus(window) == icon; }, 5000))
            continue;
        // The click may leave the caret anywhere, so End comes first and Shift+Home then selects
        // the whole line. Clearing on each attempt keeps a retry from adding to text typed before.
        keys(window, {VK_END});
        keys(window, {VK_SHIFT, VK_HOME});
        keys(window, {VK_DELETE});
        type(window, text);
        // The class name is needed because the parameter text hides the method.
        if (until([&] { return Desktop::text(window, icon) == text; }, 5000))
            return;
    }
    ADD_FAILURE() << "could not type \"" << text << "\" into control " << icon << ", which shows \""
                  << Desktop::text(window, icon) << "\"";
}

void recorder_install(void)
{
    const char *recorder = getenv("TF_RECORDER");
    ASSERT_NE(recorder, nullptr) << "TF_RECORDER is not set";
    // Both parts are quoted so that a recorder path or an argument with spaces stays one piece.
    std::string command = std::string("\"") + recorder + "\" \"%1\"";
    for (const char *key : {"txtfile\\shell\\open\\command", "http\\shell\\open\\command",
                            "https\\shell\\open\\command", "mailto\\shell\\open\\command",
                            "Folder\\shell\\open\\command", "Directory\\shell\\open\\command"}) {
        fixture::set_text(HKEY_CLASSES_ROOT, key, "", command);
        // The recorder answers no DDE conversation: the shell would start it and then report
        // the conversation's failure ("DDE failure"), as for any program that holds none.
        std::string dde = std::string(key, strlen(key) - strlen("command")) + "ddeexec";
        SHDeleteKeyA(HKEY_CLASSES_ROOT, dde.c_str());
    }
    // Wine's prefix gives text files their viewer through win.ini alone: name the class.
    for (const char *extension : {".txt", ".log"})
        fixture::set_text(HKEY_CLASSES_ROOT, extension, "", "txtfile");
}

void recorded_reset(void)
{
    DeleteFileA(recorder_log().c_str());
}

// Only lines ended by CR LF are returned, so an entry still being written is left out: "a\r\nb"
// gives just "a". A missing log gives no lines.
std::vector<std::string> recorded(void)
{
    std::string text = fixture::read_file(recorder_log(), "");
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

HWND recorder_viewer(void)
{
    return FindWindowA("TfRecorderViewer", nullptr);
}

namespace {

// The command line of another process, from its parameters block (32-bit layout: the PEB
// holds the block's address at 0x10, the block its command line at 0x40).
std::string command_line_of(HANDLE process)
{
    typedef LONG(WINAPI * Query)(HANDLE, int, void *, ULONG, ULONG *);
    Query query = reinterpret_cast<Query>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess"));
    // The field order and sizes follow the system's structure for information class 0 and must
    // stay as they are. The peb field is a char pointer so that the offsets added to it count
    // bytes.
    struct {
        LONG exit_status;
        char *peb;
        ULONG_PTR affinity;
        LONG priority;
        ULONG_PTR id;
        ULONG_PTR parent;
    } basic = {};
    char *parameters = nullptr;
    struct {
        USHORT length;
        USHORT maximum;
        WCHAR *buffer;
    } line = {};
    if (!query || query(process, 0, &basic, sizeof basic, nullptr) != 0
        || !ReadProcessMemory(process, basic.peb + 0x10, &parameters, sizeof parameters, nullptr)
        || !ReadProcessMemory(process, parameters + 0x40, &line, sizeof line, nullptr))
        return "";
    // The length is in bytes, two to a character, so 24 bytes make 12 characters. The string's own
    // terminator is what the conversion below stops at.
    std::wstring wide(line.length / 2, L'\0');
    if (!ReadProcessMemory(process, line.buffer, &wide[0], line.length, nullptr))
        return "";
    char text[2048] = "";
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, text, sizeof text, nullptr, nullptr);
    return text;
}

}  // namespace

// Matches the file name alone, ignoring case. A process that cannot be opened is left out, while
// one whose command line cannot be read is listed with an empty one.
std::vector<Running> running(const std::string &program)
{
    std::vector<Running> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32 entry = {};
    // Process32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        const char *leaf = strrchr(entry.szExeFile, '\\');
        leaf = leaf ? leaf + 1 : entry.szExeFile;
        if (lstrcmpiA(leaf, program.c_str()) != 0)
            continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
                                     entry.th32ProcessID);
        if (!process)
            continue;
        found.push_back({entry.th32ProcessID, command_line_of(process)});
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

void end_process(DWORD id)
{
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!process)
        return;
    // Termination is only begun by this call, so the wait, which needs the SYNCHRONIZE right,
    // gives the process up to five seconds to be gone before the caller goes on.
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
}
