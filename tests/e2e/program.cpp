// Running the real program from a test: CreateProcess with the path from TF_PROGRAM, a wait
// that finds the child's message boxes (dialogs of class "#32770" owned by its process),
// reads their text and answers them, and the fixture helpers the tests compare with.
#include "e2e/program.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

const char DIR_MARK[] = "<dir>";

namespace {

const char settings_key[] = "Software\\Brackenhill\\Twinfolds";
const DWORD time_limit_ms = 60000;

// 2020-01-01 00:00:12.34 UTC: every fixture file gets this time, so that only lengths and
// contents decide.
const ULONGLONG FIXTURE_FILETIME = 132223104123400000ULL;

struct BoxSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK find_box(HWND window, LPARAM data)
{
    BoxSearch *search = reinterpret_cast<BoxSearch *>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char class_name[16];
    if (process == search->process && IsWindowVisible(window) &&
        GetClassNameA(window, class_name, sizeof class_name) && strcmp(class_name, "#32770") == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A message box keeps its text in the static control 0xFFFF.
std::string box_text(HWND box)
{
    char text[1024] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    return text;
}

std::string program_path(void)
{
    const char *path = getenv("TF_PROGRAM");
    return path ? path : "";
}

}  // namespace

ProgramRun program_run(const std::vector<std::string> &arguments)
{
    ProgramRun run = {false, 0, {}};
    std::string program = program_path();
    EXPECT_FALSE(program.empty()) << "TF_PROGRAM is not set";
    std::string command = "\"" + program + "\"";
    for (const std::string &argument : arguments)
        command += " \"" + argument + "\"";
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        ADD_FAILURE() << "cannot start " << program << ": " << GetLastError();
        return run;
    }
    std::set<HWND> answered;
    DWORD waited = 0;
    while (WaitForSingleObject(info.hProcess, 50) == WAIT_TIMEOUT) {
        waited += 50;
        if (waited > time_limit_ms) {
            ADD_FAILURE() << "still running: " << command;
            TerminateProcess(info.hProcess, 99);
            WaitForSingleObject(info.hProcess, 5000);
            break;
        }
        BoxSearch search = {info.dwProcessId, nullptr};
        EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            continue;
        std::string text = box_text(search.found);
        if (text.empty())
            continue;  // not filled in yet
        if (answered.insert(search.found).second)
            run.boxes.push_back(text);
        PostMessageA(search.found, WM_COMMAND, IDOK, 0);
    }
    run.finished = waited <= time_limit_ms;
    GetExitCodeProcess(info.hProcess, &run.exit_code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return run;
}

void remove_tree(const std::string &path)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string full = path + "\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(full);
            else
                DeleteFileA(full.c_str());
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
    DeleteFileA(path.c_str());
}

std::string read_file(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return "<missing>";
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

bool exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

static void list_into(const std::string &root, const std::string &relative, Listing *listing)
{
    WIN32_FIND_DATAA data;
    std::string directory = relative.empty() ? root : root + "\\" + relative;
    HANDLE find = FindFirstFileA((directory + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string rel = relative.empty() ? name : relative + "\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            (*listing)[rel] = DIR_MARK;
            list_into(root, rel, listing);
        } else {
            (*listing)[rel] = read_file(root + "\\" + rel);
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

Listing listing_of(const std::string &root)
{
    if (!exists(root))
        return {{"<missing>", ""}};
    Listing listing;
    list_into(root, "", &listing);
    return listing;
}

void make_tree(const std::string &root, const Listing &contents)
{
    CreateDirectoryA(root.c_str(), nullptr);
    for (const auto &item : contents) {
        std::string full = root + "\\" + item.first;
        if (item.second == DIR_MARK) {
            ASSERT_TRUE(CreateDirectoryA(full.c_str(), nullptr)) << full;
            continue;
        }
        HANDLE h = CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << full;
        DWORD written = 0;
        WriteFile(h, item.second.data(), static_cast<DWORD>(item.second.size()), &written, nullptr);
        FILETIME time;
        time.dwLowDateTime = static_cast<DWORD>(FIXTURE_FILETIME);
        time.dwHighDateTime = static_cast<DWORD>(FIXTURE_FILETIME >> 32);
        SetFileTime(h, nullptr, nullptr, &time);
        CloseHandle(h);
    }
}

std::vector<std::string> log_lines(const std::string &path)
{
    std::string text = read_file(path);
    std::vector<std::string> lines;
    const std::string head = "Twinfolds at ";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "line without CR LF: " << text.substr(start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.compare(0, head.size(), head) == 0 && line.size() > head.size())
            line = head + "<now>";
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

std::map<std::string, std::string> stored_settings(void)
{
    std::map<std::string, std::string> values;
    HKEY key;
    std::string path = std::string(settings_key) + "\\Twinfolds";
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;; index++) {
        char name[256];
        DWORD name_size = sizeof name;
        char data[2048];
        DWORD data_size = sizeof data;
        DWORD type;
        if (RegEnumValueA(key, index, name, &name_size, nullptr, &type,
                          reinterpret_cast<BYTE *>(data), &data_size) != ERROR_SUCCESS)
            break;
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << name;
        values[name] = std::string(data, data_size ? data_size - 1 : 0);
    }
    RegCloseKey(key);
    return values;
}

void forget_settings(void)
{
    SHDeleteKeyA(HKEY_CURRENT_USER, settings_key);
}

void store_raw_setting(const std::string &name, unsigned long type, const std::string &data)
{
    HKEY key;
    std::string path = std::string(settings_key) + "\\Twinfolds";
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE *>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}
