// Stands in, in the test prefix only, for the programs the shell opens files, folders and
// web and mail addresses with: appends its argument, one line, to the file named by
// TF_RECORDER_LOG, so that a test can see what would have been opened. With
// TF_RECORDER_WINDOW set it then shows a window over the whole screen, as a viewer would,
// until that window is closed (or a minute has passed).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char WINDOW_TITLE[] = "Recorder viewer";

LRESULT CALLBACK viewer_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_DESTROY || (message == WM_TIMER && wparam == 1)) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

void show_viewer(void)
{
    WNDCLASSA type = {};
    type.lpfnWndProc = viewer_procedure;
    type.hInstance = GetModuleHandleA(nullptr);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.lpszClassName = "TfRecorderViewer";
    RegisterClassA(&type);
    HWND window = CreateWindowExA(0, type.lpszClassName, WINDOW_TITLE, WS_POPUP | WS_VISIBLE, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                  nullptr, nullptr, type.hInstance, nullptr);
    SetForegroundWindow(window);
    SetTimer(window, 1, 60000, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
}

}  // namespace

int main(int argc, char **argv)
{
    const char *log = getenv("TF_RECORDER_LOG");
    if (!log)
        return 1;
    FILE *file = fopen(log, "ab");
    if (!file)
        return 1;
    fprintf(file, "%s\r\n", argc > 1 ? argv[1] : "");
    fclose(file);
    if (getenv("TF_RECORDER_WINDOW"))
        show_viewer();
    return 0;
}
