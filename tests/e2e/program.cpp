// Running the real program from a test: CreateProcess with the path from TF_PROGRAM, a wait
// that finds the child's message boxes (dialogs of class "#32770" owned by its process),
// reads their text and answers them, and the fixture helpers the tests compare with.
#include "e2e/program.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdlib>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char settings_key[] = "Software\\Brackenhill\\Twinfolds";
const DWORD time_limit_ms = 60000;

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

std::vector<std::string> log_lines(const std::string &path)
{
    return fixture::log_lines_of(read_file(path));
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

std::ostream &operator<<(std::ostream &out, const RawSetting &setting)
{
    return out << "type " << setting.type << ", " << setting.data.size() << " bytes \""
               << setting.data.substr(0, 80) << "\"";
}

std::map<std::string, RawSetting> stored_raw_settings(void)
{
    std::map<std::string, RawSetting> values;
    HKEY key;
    std::string path = std::string(settings_key) + "\\Twinfolds";
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    std::vector<char> data(65536);
    for (DWORD index = 0;; index++) {
        char name[256];
        DWORD name_size = sizeof name;
        DWORD data_size = static_cast<DWORD>(data.size());
        DWORD type;
        if (RegEnumValueA(key, index, name, &name_size, nullptr, &type,
                          reinterpret_cast<BYTE *>(data.data()), &data_size) != ERROR_SUCCESS)
            break;
        values[name] = RawSetting{type, std::string(data.data(), data_size)};
    }
    RegCloseKey(key);
    return values;
}

void forget_settings(void)
{
    // The record of partial copies is no setting: what a stopped run recorded is the next
    // run's to clear, so the key goes only once nothing else is in it.
    SHDeleteKeyA(HKEY_CURRENT_USER, (std::string(settings_key) + "\\Twinfolds").c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, settings_key);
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
