// Shell and COM services: directory chooser, save-as dialog, shell open, shortcut resolution,
// COM start and stop, keyboard modifiers. A failed open is an error naming the file; other
// failures of the shell and of COM are deliberately silent: a chooser keeps its path, a
// shortcut stays unresolved.
#include "toolkit/services/shell.h"

#include <commdlg.h>
#include <dlgs.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "toolkit/base/filetype.h"
#include "toolkit/base/messages.h"
#include "toolkit/services/fs.h"
#include "toolkit/base/strings.h"
#include "toolkit/services/syserr.h"

enum {
    FILTER_SIZE = 512,
    EXTENSION_SIZE = 32,
    OPENED_READY_WAIT_MS = 5000,  // how long an opened program may take to show its window
};

bool shell_shift_down(void)
{
    return GetKeyState(VK_SHIFT) < 0;
}

bool shell_ctrl_down(void)
{
    return GetKeyState(VK_CONTROL) < 0;
}

namespace {
int com_flags = -1;  // the flags of shell_ole_allow; -1 while COM is not asked for
bool com_started;
}

// COM starts at its first use, not at shell_ole_allow: under Wine starting it brings up the desktop
// process, which a run from the command line that meets no shortcut never needs.
static void com_ensure(void)
{
    if (com_flags < 0 || com_started)
        return;
    if (com_flags & 1)
        OleInitialize(nullptr);
    else
        CoInitialize(nullptr);
    com_started = true;
}

void shell_ole_allow(int flags)
{
    com_flags = flags;
}

void shell_ole_stop(int flags)
{
    if (com_started) {
        if (com_flags & 1)
            OleUninitialize();
        else
            CoUninitialize();
    }
    com_started = false;
    com_flags = -1;
}

ErrorBlock *shell_execute(HWND window, const char *verb, const char *file, const char *parameters,
                          const char *directory)
{
    com_ensure();
    SHELLEXECUTEINFOA request = {};
    request.cbSize = sizeof request;
    // The failure is the caller's to show, naming the file, rather than a box of the shell's.
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    request.hwnd = window;
    request.lpVerb = verb;
    request.lpFile = file;
    request.lpParameters = parameters;
    request.lpDirectory = directory;
    request.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&request)) {
        // No program for the file's type is told by the shell's result. Windows sets the
        // last error to match; Wine 8 leaves that of its try to run the file as a program
        // (193, "Bad EXE format").
        uintptr_t result = reinterpret_cast<uintptr_t>(request.hInstApp);
        DWORD code = result == SE_ERR_NOASSOC ? ERROR_NO_ASSOCIATION : GetLastError();
        if (!code)
            code = result ? static_cast<DWORD>(result) : ERROR_FILE_NOT_FOUND;
        return syserr_from_code(code, "ShellExecuteEx", "%s", file);
    }
    // Whatever the caller shows next (an error box) comes after the opened program's window
    // and so in front of it, not hidden behind it.
    if (request.hProcess) {
        WaitForInputIdle(request.hProcess, OPENED_READY_WAIT_MS);
        CloseHandle(request.hProcess);
    }
    return nullptr;
}

void shell_resolve_link(const char *link, char *target, int size)
{
    if (size <= 0)
        return;
    target[0] = 0;
    IShellLinkA *shell_link = nullptr;
    // Fails with CO_E_NOTINITIALIZED until shell_ole_allow has run on this thread.
    com_ensure();
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void **>(&shell_link))))
        return;
    IPersistFile *file = nullptr;
    if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
        WCHAR wide[FS_PATH_SIZE];
        // Wine's GetPath writes the whole target whatever the size it is given: read it into a
        // buffer of the largest path, then bound it by the caller's size.
        char whole[FS_PATH_SIZE] = "";
        if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, link, -1, wide, FS_PATH_SIZE) &&
            SUCCEEDED(file->Load(wide, 0)) &&
            SUCCEEDED(shell_link->GetPath(whole, FS_PATH_SIZE, nullptr, SLGP_UNCPRIORITY)))
            strings_copy(target, whole, size);
        file->Release();
    }
    shell_link->Release();
}

// Opens the chooser at the directory already in the caller's buffer.
static int CALLBACK choose_dir_callback(HWND window, UINT message, LPARAM lparam, LPARAM data)
{
    if (message == BFFM_INITIALIZED)
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

void shell_choose_dir(char *path, const char *title, HWND owner)
{
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = path;
    info.lpszTitle = title;
    info.lpfn = choose_dir_callback;
    info.lParam = reinterpret_cast<LPARAM>(path);
    com_ensure();
    // The chooser writes into its display-name buffer even when the user cancels (Wine
    // leaves bytes of no meaning there), so a cancel puts the start back.
    char start[MAX_PATH];
    strings_copy(start, path, MAX_PATH);
    ITEMIDLIST *item = SHBrowseForFolderA(&info);
    if (!item)
        strings_copy(path, start, MAX_PATH);
    shell_choose_dir_take(path, item);
}

void shell_choose_dir_take(char *path, ITEMIDLIST *item)
{
    if (!item)
        return;
    // Wine empties the output when the item has no file-system path, so the path goes through
    // a copy and the display name that the chooser left in the buffer survives.
    char file_path[FS_PATH_SIZE];
    if (SHGetPathFromIDListA(item, file_path))
        strings_copy(path, file_path, FS_PATH_SIZE);
    IMalloc *shell_malloc = nullptr;
    if (SUCCEEDED(SHGetMalloc(&shell_malloc))) {
        shell_malloc->Free(item);
        shell_malloc->Release();
    }
}

ErrorBlock *shell_save_as_filter(int file_type, char *buffer, int size)
{
    char description[FILTER_SIZE];
    char extension[EXTENSION_SIZE];
    filetype_description_copy(file_type, description, sizeof description);
    filetype_extension_first(file_type, extension, sizeof extension);
    ErrorBlock *e = strings_copy_path(buffer, description, size);
    if (e)
        return e;
    messages_expand(buffer, size);
    // The pattern follows the description's zero and leaves a byte for the list's own zero.
    int used = static_cast<int>(strlen(buffer)) + 1;
    int length = 0;
    e = strings_format(size - used - 1, &length, buffer + used, "*.%s", extension);
    if (!e)
        buffer[used + length + 1] = 0;
    return e;
}

void shell_save_as_split(const char *path, char *directory, char *name)
{
    const char *leaf = fs_leaf(path);
    int before = static_cast<int>(leaf - path);
    // A drive-relative C:x keeps its colon: "C:" is the current directory of drive C, where
    // "C" would be a directory of that name in the current one.
    if (before > 0 && path[before - 1] == ':')
        before++;
    directory[0] = 0;
    if (before > 1)
        strings_copy(directory, path, before < FS_PATH_SIZE ? before : FS_PATH_SIZE);
    strings_copy(name, leaf, FS_PATH_SIZE);
}

ErrorBlock *shell_save_as_chosen(char *path, int size, const char *chosen, int file_type,
                           AfterSaveFunction after_save)
{
    // A cancelled dialog is no error to the caller and changes nothing.
    if (!chosen)
        return nullptr;
    char extension[EXTENSION_SIZE];
    filetype_extension_first(file_type, extension, sizeof extension);
    ErrorBlock *e = strings_copy_path(path, chosen, size);
    if (!e)
        e = fs_set_ext(path, size, extension);
    if (!e && after_save) {
        char copy[FS_PATH_SIZE];
        strings_copy(copy, path, sizeof copy);
        e = after_save(copy, file_type);
    }
    return e;
}

// Puts only the leaf of what the user typed back in the name box when the file type changes.
static UINT_PTR CALLBACK save_as_hook(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR *>(lparam)->code == CDN_TYPECHANGE) {
        // The hook runs in the Explorer-style child; the name box belongs to its parent.
        HWND box = GetParent(dialog);
        char typed[FS_PATH_SIZE];
        if (SendMessageA(box, CDM_GETSPEC, sizeof typed, reinterpret_cast<LPARAM>(typed)) > 0)
            SendMessageA(box, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(fs_leaf(typed)));
    }
    return 0;
}

ErrorBlock *shell_save_as_dialog(char *path, int size, int file_type, AfterSaveFunction after_save,
                           HWND owner)
{
    char filter[FILTER_SIZE];
    char directory[FS_PATH_SIZE];
    char file[FS_PATH_SIZE];
    ErrorBlock *e = shell_save_as_filter(file_type, filter, sizeof filter);
    if (e)
        return e;
    shell_save_as_split(path, directory, file);

    OPENFILENAMEA dialog = {};
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    dialog.lpstrInitialDir = directory[0] ? directory : nullptr;
    dialog.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
    dialog.lpfnHook = save_as_hook;
    // FALSE is both a cancel and a failed dialog: neither changes anything.
    com_ensure();
    BOOL chosen = GetSaveFileNameA(&dialog);
    return shell_save_as_chosen(path, size, chosen ? file : nullptr, file_type, after_save);
}
