// Running the real program from a test: started from the path in TF_PROGRAM, waited for while
// its message boxes are read and answered, and its stored settings read and written.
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

}  // namespace

namespace {

// An inheritable handle of a new file for a program's standard output, null without a name.
HANDLE output_handle(const std::string &name)
{
    if (name.empty())
        return nullptr;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << name;
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

}  // namespace

ProgramRun program_run(const std::vector<std::string> &arguments, const std::string &output_file)
{
    ProgramRun run = {false, 0, {}, ""};
    std::string path = fixture::from_environment("TF_PROGRAM");
    EXPECT_FALSE(path.empty()) << "TF_PROGRAM is not set";
    HANDLE output = output_handle(output_file);
    fixture::Program program(path, arguments, "", output);
    if (output)
        CloseHandle(output);  // the program holds its own
    if (!program.started()) {
        ADD_FAILURE() << "cannot start " << program.command() << ": " << GetLastError();
        return run;
    }
    std::set<HWND> answered;
    for (DWORD start = GetTickCount(); !program.ended(50, &run.exit_code);) {
        if (GetTickCount() - start > time_limit_ms) {
            ADD_FAILURE() << "still running: " << program.command();
            program.end();
            run.exit_code = 99;  // as the end gives it
            return run;
        }
        HWND box = fixture::box_of(program.id());
        std::string text = box ? fixture::box_text(box) : "";
        if (text.empty())
            continue;  // none, or not filled in yet
        if (answered.insert(box).second)
            run.boxes.push_back(text);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    run.finished = true;
    if (!output_file.empty())
        run.output = read_file(output_file);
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
