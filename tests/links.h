// Links for the tests of the code that must leave them alone: Unix symbolic links made from
// a test running under Wine, shell shortcut files, and the removal of a fixture tree that
// holds links, which the tests' own Win32 clean-up would follow into the targets.
//
// Wine 8's CreateSymbolicLinkA returns success and makes nothing, but CreateProcessA runs
// a Unix program given by its DOS path (without a process handle to wait on), so /bin/ln
// makes the link and the test polls until the link resolves.
#ifndef TF_TESTS_LINKS_H
#define TF_TESTS_LINKS_H

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <string>

namespace links {

// The Unix path of a DOS path, or "" when not running under Wine.
inline std::string unix_path(const std::string &dos)
{
    typedef char *(CDECL * Function)(const WCHAR *);
    Function function = reinterpret_cast<Function>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    WCHAR wide[MAX_PATH];
    if (!function || !MultiByteToWideChar(CP_ACP, 0, dos.c_str(), -1, wide, MAX_PATH))
        return "";
    char *unix_name = function(wide);
    std::string result = unix_name ? unix_name : "";
    HeapFree(GetProcessHeap(), 0, unix_name);
    return result;
}

// The DOS path of a Unix path, or "" when not running under Wine.
inline std::string dos_path(const char *unix_name)
{
    typedef WCHAR *(CDECL * Function)(const char *);
    Function function = reinterpret_cast<Function>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
    WCHAR *wide = function ? function(unix_name) : nullptr;
    char dos[MAX_PATH] = "";
    if (wide)
        WideCharToMultiByte(CP_ACP, 0, wide, -1, dos, MAX_PATH, nullptr, nullptr);
    HeapFree(GetProcessHeap(), 0, wide);
    return dos;
}

// Runs a Unix program with arguments (quoted here); true when it could be started.
inline bool run_unix(const char *program, const std::string &arguments)
{
    std::string dos = dos_path(program);
    if (dos.empty())
        return false;
    std::string command = "\"" + dos + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    if (process.hProcess)
        CloseHandle(process.hProcess);
    if (process.hThread)
        CloseHandle(process.hThread);
    return true;
}

inline bool wait_for(bool (*condition)(const std::string &), const std::string &path)
{
    for (int i = 0; i < 500; i++) {
        if (condition(path))
            return true;
        Sleep(20);
    }
    return false;
}

inline bool resolves(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool gone(const std::string &path)
{
    return !resolves(path);
}

// Makes link a symbolic link to the existing target; false when no link could be made.
inline bool make_symlink(const std::string &target, const std::string &link)
{
    std::string unix_target = unix_path(target);
    std::string unix_link = unix_path(link);
    if (unix_target.empty() || unix_link.empty())
        return false;
    return run_unix("/bin/ln", "-s \"" + unix_target + "\" \"" + unix_link + "\"")
           && wait_for(resolves, link);
}

// Removes a fixture tree from the Unix side, where removal never follows a link. Only the
// tests' own directories (their names start with "tf-") are ever given to it.
inline bool remove_tree(const std::string &path)
{
    std::string unix_name = unix_path(path);
    if (unix_name.empty() || unix_name.find("/tf-") == std::string::npos)
        return false;
    return run_unix("/bin/rm", "-rf \"" + unix_name + "\"") && wait_for(gone, path);
}

// Saves a shell shortcut to target at link; needs COM started on the thread.
inline bool make_shortcut(const std::string &link, const std::string &target)
{
    IShellLinkA *shell_link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void **>(&shell_link))))
        return false;
    IPersistFile *file = nullptr;
    WCHAR wide[MAX_PATH];
    bool saved = SUCCEEDED(shell_link->SetPath(target.c_str()))
                 && SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile,
                                                         reinterpret_cast<void **>(&file)))
                 && MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH)
                 && SUCCEEDED(file->Save(wide, TRUE));
    if (file)
        file->Release();
    shell_link->Release();
    return saved;
}

}  // namespace links

#endif
