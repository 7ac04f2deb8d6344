// Checked system calls against real failing calls: the number, the exact text (system text
// then the call name part), the end flags of searches and enumerations, and the bounds.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>

#include "fixture.h"
#include "toolkit/services/fs.h"
#include "toolkit/services/registry.h"
#include "toolkit/services/stream.h"
#include "toolkit/services/syscalls.h"
#include "toolkit/services/syserr.h"

namespace {

using fixture::system_text;

// What a block must hold for a failure with the code: system text, then the call name part.
std::string expected_text(DWORD code, const std::string &call_part)
{
    return system_text(code) + call_part;
}

std::string call_part(const char *call, DWORD code, const char *details = nullptr)
{
    std::string part = std::string("(") + call + ") (" + std::to_string(code) + ")";
    if (details)
        part += std::string(" (") + details + ")";
    return part;
}

class SysCallsFiles : public ::testing::Test {
protected:
    void SetUp() override { fixture::write_file(existing, "abc"); }

public:
    const fixture::TempTree tree{"tf_syscalls_"};
    const std::string directory = tree.root();
    const std::string existing = tree.path("present.txt"), missing = tree.path("missing.txt");
};

}  // namespace

TEST_F(SysCallsFiles, FailuresNameTheCallAndTheFile)
{
    const std::string missing_dir = directory + "\\nodir";
    const std::string two_names = missing + " " + existing + ".copy";
    struct Case {
        const char *call;
        ErrorBlock *(*run)(const SysCallsFiles &);
        DWORD code;
        std::string details;
    } cases[] = {
        {"DeleteFile", [](const SysCallsFiles &f) { return xDeleteFile(f.missing.c_str()); },
         ERROR_FILE_NOT_FOUND, missing},
        {"Remove Directory",
         [](const SysCallsFiles &f) { return xRemoveDirectory((f.directory + "\\nodir").c_str()); },
         ERROR_FILE_NOT_FOUND, missing_dir},
        {"Create Directory",
         [](const SysCallsFiles &f) { return xCreateDirectory(f.directory.c_str(), nullptr); },
         ERROR_ALREADY_EXISTS, directory},
        {"CopyFile",
         [](const SysCallsFiles &f) {
             return xCopyFile(f.missing.c_str(), (f.existing + ".copy").c_str(), FALSE);
         },
         ERROR_FILE_NOT_FOUND, two_names},
        {"MoveFile",
         [](const SysCallsFiles &f) {
             return xMoveFile(f.missing.c_str(), (f.existing + ".copy").c_str());
         },
         ERROR_FILE_NOT_FOUND, two_names},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        ErrorBlock *e = c.run(*this);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->number, static_cast<int32_t>(c.code));
        EXPECT_EQ(e->text, expected_text(c.code, call_part(c.call, c.code, c.details.c_str())));
    }
}

TEST_F(SysCallsFiles, ResultsGoThroughTheOutParameter)
{
    DWORD attributes = 0x1234;
    ErrorBlock *e = xGetFileAttributes(missing.c_str(), &attributes);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, expected_text(2, call_part("GetFileAttributes", 2, missing.c_str())));
    EXPECT_EQ(attributes, 0x1234u) << "written only on success";
    EXPECT_EQ(xGetFileAttributes(directory.c_str(), &attributes), nullptr);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);

    HANDLE handle = nullptr;
    e = xCreateFile(missing.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr, &handle);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, expected_text(2, call_part("CreateFile", 2, missing.c_str())));
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);

    ASSERT_EQ(xCreateFile(existing.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr,
                          &handle),
              nullptr);
    char data[8] = {};
    DWORD read = 0;
    DWORD position = 0;
    EXPECT_EQ(xSetFilePointer(handle, 1, nullptr, FILE_BEGIN, &position), nullptr);
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(xReadFile(handle, data, sizeof data, &read, nullptr), nullptr);
    EXPECT_EQ(read, 2u);
    EXPECT_STREQ(data, "bc");
    // With a high part, a low part of all bits set is a valid position, whatever code an
    // earlier call left behind.
    LONG high = 0;
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(xSetFilePointer(handle, -1, &high, FILE_BEGIN, &position), nullptr);
    EXPECT_EQ(position, 0xFFFFFFFFu);
    EXPECT_EQ(xCloseHandle(handle), nullptr);
}

TEST(SysCalls, SetFilePointerFailureEndsWithEmptyBrackets)
{
    DWORD position = 0;
    ErrorBlock *e = xSetFilePointer(INVALID_HANDLE_VALUE, 0, nullptr, FILE_BEGIN, &position);
    ASSERT_NE(e, nullptr);
    // Wine gives the invalid-handle code.
    EXPECT_EQ(e->number, ERROR_INVALID_HANDLE);
    EXPECT_EQ(e->text, expected_text(ERROR_INVALID_HANDLE, "(SetFilePointer) (6) ()"));
    EXPECT_EQ(position, INVALID_SET_FILE_POINTER);
}

TEST_F(SysCallsFiles, FindNextFileSetsTheEndFlag)
{
    WIN32_FIND_DATAA data;
    HANDLE find = nullptr;
    ASSERT_EQ(xFindFirstFile((directory + "\\*").c_str(), &data, &find), nullptr);
    int names = 1;
    int end = -1;
    for (;;) {
        ASSERT_EQ(xFindNextFile(find, &data, &end), nullptr);
        if (end)
            break;
        names++;
    }
    EXPECT_EQ(end, 1);
    EXPECT_EQ(names, 3) << ". .. present.txt";
    EXPECT_EQ(xFindClose(find), nullptr);

    // A search on a missing directory names the pattern; the handle is stored all the same.
    const std::string pattern = directory + "\\nodir\\*";
    ErrorBlock *e = xFindFirstFile(pattern.c_str(), &data, &find);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(e->text, expected_text(e->number, call_part("FindFirstFile", e->number,
                                                          pattern.c_str())));
    EXPECT_EQ(e->number, ERROR_PATH_NOT_FOUND);
}

TEST(SysCalls, FindNextFileFailureIsNoEnd)
{
    WIN32_FIND_DATAA data;
    int end = -1;
    ErrorBlock *e = xFindNextFile(INVALID_HANDLE_VALUE, &data, &end);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(e->text, expected_text(e->number, call_part("FindNextFile", e->number, "")));
}

TEST(SysCalls, RegistryFailuresAndEnumerationEnds)
{
    const char *main_key = "Software\\Brackenhill\\TwinfoldsSysCallsTest";
    HKEY key = nullptr;
    ErrorBlock *e = xRegOpenKeyEx(HKEY_CURRENT_USER, main_key, 0, KEY_READ, &key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(e->text, expected_text(2, call_part("RegOpenKey", 2, main_key)));

    DWORD disposition = 0;
    ASSERT_EQ(xRegCreateKeyEx(HKEY_CURRENT_USER, main_key, 0, "", 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              nullptr);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    HKEY child = nullptr;
    ASSERT_EQ(xRegCreateKeyEx(key, "Child", 0, "", 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              nullptr);
    EXPECT_EQ(xRegCloseKey(child), nullptr);
    ASSERT_EQ(xRegSetValueEx(key, "Value", 0, REG_SZ, reinterpret_cast<const BYTE *>("x"), 2),
              nullptr);

    char name[64];
    DWORD size = sizeof name;
    int end = -1;
    EXPECT_EQ(xRegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr, &end), nullptr);
    EXPECT_EQ(end, 0);
    EXPECT_STREQ(name, "Child");
    size = sizeof name;
    EXPECT_EQ(xRegEnumKeyEx(key, 1, name, &size, nullptr, nullptr, nullptr, nullptr, &end), nullptr);
    EXPECT_EQ(end, 1);

    BYTE data[16];
    DWORD data_size = sizeof data;
    size = sizeof name;
    EXPECT_EQ(xRegEnumValue(key, 0, name, &size, nullptr, nullptr, data, &data_size, &end), nullptr);
    EXPECT_EQ(end, 0);
    EXPECT_STREQ(name, "Value");
    size = sizeof name;
    data_size = sizeof data;
    EXPECT_EQ(xRegEnumValue(key, 1, name, &size, nullptr, nullptr, data, &data_size, &end), nullptr);
    EXPECT_EQ(end, 1);

    // Data too long for the buffer is an error, not the end of the list.
    size = sizeof name;
    data_size = 1;
    e = xRegEnumValue(key, 0, name, &size, nullptr, nullptr, data, &data_size, &end);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(e->text, expected_text(ERROR_MORE_DATA, call_part("RegEnumValue", ERROR_MORE_DATA)));

    data_size = sizeof data;
    e = xRegQueryValueEx(key, "NoValue", nullptr, nullptr, data, &data_size);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, expected_text(2, call_part("RegQueryValueEx", 2, "NoValue")));

    RegDeleteKeyA(key, "Child");
    EXPECT_EQ(xRegCloseKey(key), nullptr);
    RegDeleteKeyA(HKEY_CURRENT_USER, main_key);
    e = xRegCloseKey(nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, expected_text(e->number, call_part("RegCloseKey", e->number)));
}

TEST(SysCalls, FindResourceNamesTheResourceInDoubleBrackets)
{
    HRSRC found = nullptr;
    ErrorBlock *e = xFindResource(nullptr, "NOSUCH.TXT", "MESSAGES", &found);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(e->number, ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(e->text, expected_text(ERROR_RESOURCE_NAME_NOT_FOUND,
                                     call_part("FindResource", 1814, "(NOSUCH.TXT)")));
    // A numbered name is shown by its number instead of being read as text.
    e = xFindResource(nullptr, MAKEINTRESOURCEA(77), "MESSAGES", &found);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, expected_text(1814, call_part("FindResource", 1814, "(#77)")));

    DWORD size = 0;
    void *data = nullptr;
    HGLOBAL loaded = nullptr;
    ASSERT_EQ(xFindResource(nullptr, "Messages.txt", "MESSAGES", &found), nullptr);
    EXPECT_EQ(xLoadResource(nullptr, found, &loaded), nullptr);
    EXPECT_EQ(xSizeofResource(nullptr, found, &size), nullptr);
    xLockResource(loaded, &data);
    EXPECT_GT(size, 0u);
    EXPECT_NE(data, nullptr);
}

TEST(SysCalls, DrawingFailuresAreErrorTwentyFiveWithoutSystemText)
{
    // On a null device context each call fails; the last-error code is not looked at.
    struct Case {
        const char *text;
        ErrorBlock *(*run)(void);
    } cases[] = {
        {"(SetTextColor) (25)", [] { return xSetTextColor(nullptr, RGB(1, 2, 3), nullptr); }},
        {"(SetBkColor) (25)", [] { return xSetBkColor(nullptr, RGB(1, 2, 3), nullptr); }},
        {"(SetTextAlign) (25)", [] { return xSetTextAlign(nullptr, TA_LEFT, nullptr); }},
        {"(SetBkMode) (25)", [] { return xSetBkMode(nullptr, TRANSPARENT, nullptr); }},
        {"(SelectObject) (25)",
         [] { return xSelectObject(nullptr, GetStockObject(BLACK_PEN), nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SetLastError(ERROR_ACCESS_DENIED);
        ErrorBlock *e = c.run();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->number, 25);
        EXPECT_STREQ(e->text, c.text);
    }
    COLORREF previous = 0;
    ASSERT_NE(xSetTextColor(nullptr, RGB(1, 2, 3), &previous), nullptr);
    EXPECT_EQ(previous, CLR_INVALID);

    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(xSetTextColor(dc, RGB(1, 2, 3), &previous), nullptr);
    EXPECT_EQ(xSetTextColor(dc, RGB(4, 5, 6), &previous), nullptr);
    EXPECT_EQ(previous, RGB(1, 2, 3));
    DeleteDC(dc);
}

// A close given an earlier system error, whose own system call fails too, returns the earlier
// error whole: its number, its text and the system's message as its reason for a message
// that names the object; and the error outlives the next failed call.
TEST_F(SysCallsFiles, ClosesHoldTheEarlierErrorThroughTheirOwnFailure)
{
    HANDLE bad_handle = reinterpret_cast<HANDLE>(0x7ffffff0);
    struct Case {
        const char *name;
        std::function<ErrorBlock *(ErrorBlock *earlier)> close;
    } cases[] = {
        {"registry key",
         [](ErrorBlock *earlier) {
             HKEY bad = reinterpret_cast<HKEY>(0x7ffffff0);
             return reg_close(&bad, earlier);
         }},
        {"file handle", [&](ErrorBlock *earlier) { return fs_close(bad_handle, earlier); }},
        {"stream whose flush fails",
         [&](ErrorBlock *earlier) -> ErrorBlock * {
             Stream stream;
             if (stream_open(existing.c_str(), 'w', 64, &stream) || stream_write(&stream, "x", 1))
                 return nullptr;
             // Read-only from here: the flush's write fails with the system's refusal.
             CloseHandle(stream.file);
             stream.file = CreateFileA(existing.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
             return stream_close(&stream, earlier, existing.c_str());
         }},
    };
    for (const Case &c : cases) {
        ErrorBlock *earlier = syserr_from_code(ERROR_FILE_NOT_FOUND, "CreateFile", "%s", "C:\\x");
        const std::string text = earlier->text;
        char reason[256];
        const std::string system_reason = syserr_reason(earlier, reason, sizeof reason);
        ErrorBlock *e = c.close(earlier);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->number, ERROR_FILE_NOT_FOUND) << c.name;
        EXPECT_EQ(e->text, text) << c.name;
        EXPECT_EQ(syserr_reason(e, reason, sizeof reason), system_reason) << c.name;
        ASSERT_NE(syserr_from_code(ERROR_INVALID_HANDLE, "Later", nullptr), nullptr);
        EXPECT_EQ(e->number, ERROR_FILE_NOT_FOUND) << c.name;
        EXPECT_EQ(e->text, text) << c.name;
    }
}

TEST(SysCalls, FailureWithoutCodeIsAFailure)
{
    // A failed call that sets no code must not pass for a success (a failed open would hand
    // back an invalid handle): it reports the general failure code with a text of its own.
    SetLastError(0);
    ErrorBlock *e = syserr_from_last("CreateFile", "%s", "C:\\x");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_GEN_FAILURE);
    EXPECT_STREQ(e->text, "The system call failed without saying why. (CreateFile) (31) (C:\\x)");
    SetLastError(0);
    e = syserr_from_last("Call", nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->text, "The system call failed without saying why. (Call) (31)");
    SetLastError(ERROR_ACCESS_DENIED);
    e = syserr_from_last("Call", nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, expected_text(5, "(Call) (5)"));

    // Only the calls whose failure value is also a valid answer take a code of 0 as success.
    SetLastError(0);
    EXPECT_EQ(syserr_from_last_set("Call", nullptr), nullptr);
    SetLastError(ERROR_ACCESS_DENIED);
    e = syserr_from_last_set("Call", "%d", 7);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, expected_text(5, "(Call) (5) (7)"));

    // Real calls whose null or 0 is a valid answer: a top-level window has no parent and a
    // fresh window's user-data word is 0. A code left by an earlier call does not turn
    // them into failures.
    HWND window = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(window, nullptr);
    HWND parent = window;
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(xGetParent(window, &parent), nullptr);
    EXPECT_EQ(parent, nullptr);
    LONG value = -1;
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(xGetWindowLong(window, GWLP_USERDATA, &value), nullptr);
    EXPECT_EQ(value, 0);
    LONG previous = -1;
    EXPECT_EQ(xSetWindowLong(window, GWLP_USERDATA, 42, &previous), nullptr);
    EXPECT_EQ(previous, 0);
    LONG_PTR word = 0;
    EXPECT_EQ(xGetWindowLongPtr(window, GWLP_USERDATA, &word), nullptr);
    EXPECT_EQ(word, 42);
    EXPECT_EQ(xDestroyWindow(window), nullptr);

    e = xSetWindowLong(window, GWLP_USERDATA, 1, &previous);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(e->text, expected_text(1400, "(SetWindowLong) (1400)"));
}

TEST(SysCalls, LongTextsAreCutAndTerminated)
{
    // A 600-character name: the details are cut at 511, the whole text at 251 characters.
    std::string name = "C:\\" + std::string(600, 'n');
    ErrorBlock *e = xDeleteFile(name.c_str());
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->number, 0);
    std::string full = expected_text(e->number, call_part("DeleteFile", e->number,
                                                          name.substr(0, 511).c_str()));
    ASSERT_GT(full.size(), 251u);
    ASSERT_NE(memchr(e->text, 0, sizeof e->text), nullptr) << "not terminated";
    EXPECT_EQ(strlen(e->text), 251u);
    EXPECT_EQ(e->text, full.substr(0, 251));

    // A long call name with no room left after the system text still ends the field.
    std::string call(300, 'c');
    e = syserr_plain(25, call.c_str(), nullptr);
    EXPECT_EQ(strlen(e->text), 251u);
    EXPECT_EQ(e->text, ("(" + call).substr(0, 251));
}
