// The registry layer and the settings store against the real registry, under a test key of the
// current user that each test starts without and removes again: the stored layout, what a load
// accepts and what it leaves alone, and the errors that name the registry call.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <cstring>
#include <string>

#include "fixture.h"
#include "toolkit/base/text_units.h"
#include "toolkit/services/registry.h"
#include "toolkit/services/settings_store.h"

namespace {

const char test_key[] = "Software\\Brackenhill\\TwinfoldsTestSettings";
const char main_path[] = "HKEY_CURRENT_USER\\Software\\Brackenhill\\TwinfoldsTestSettings";

using fixture::system_text;

// The whole text of a failed registry call: system text, call name, code and details.
std::string registry_error(DWORD code, const char *call, const std::string &details)
{
    std::string text = system_text(code) + "(" + call + ") (" + std::to_string(code) + ")";
    if (!details.empty())
        text += " (" + details + ")";
    return text;
}

void expect_error(const ErrorBlock *e, DWORD code, const char *call, const std::string &details)
{
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, static_cast<int32_t>(code));
    EXPECT_EQ(e->text, registry_error(code, call, details));
}

std::string sub_path(const char *sub)
{
    std::string path = test_key;
    if (sub && *sub)
        path += std::string("\\") + sub;
    return path;
}

// Raw registry access, so that the tests see and plant exactly what is stored.
void put_raw(const char *sub, const char *name, DWORD type, const void *data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, sub_path(sub).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE *>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void put_text(const char *sub, const char *name, const std::string &text)
{
    put_raw(sub, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

// The stored bytes of a value, or "<missing>"; the type goes to *type_out.
std::string get_raw(const char *sub, const char *name, DWORD *type_out = nullptr)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, sub_path(sub).c_str(), 0, KEY_READ, &key))
        return "<missing>";
    char data[4096];
    DWORD size = sizeof data;
    DWORD type = REG_NONE;
    LONG code = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data), &size);
    RegCloseKey(key);
    if (code)
        return "<missing>";
    if (type_out)
        *type_out = type;
    return std::string(data, size);
}

int count_values(const char *sub)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, sub_path(sub).c_str(), 0, KEY_READ, &key))
        return -1;
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return static_cast<int>(values);
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        SHDeleteKeyA(HKEY_CURRENT_USER, test_key);
        settings_store_reset();
    }
    void TearDown() override
    {
        settings_store_reset();
        SHDeleteKeyA(HKEY_CURRENT_USER, test_key);
    }
};

// The application's table, shape for shape: four paths of 259 characters and six integers.
struct AppSettings {
    char primary[text_units_bytes(259)], secondary[text_units_bytes(259)],
        scrap[text_units_bytes(259)], log_file[text_units_bytes(259)];
    int32_t newer, extra, overwrite, log, log_append, time_res;
};

class Settings : public Registry {
protected:
    void SetUp() override
    {
        Registry::SetUp();
        memset(&v, 0, sizeof v);
        SettingsEntry rows[] = {
            {"Primary", SETTINGS_STRING, v.primary, sizeof v.primary, nullptr},
            {"Secondary", SETTINGS_STRING, v.secondary, sizeof v.secondary, nullptr},
            {"Scrap", SETTINGS_STRING, v.scrap, sizeof v.scrap, nullptr},
            {"LogFile", SETTINGS_STRING, v.log_file, sizeof v.log_file, nullptr},
            {"Newer", SETTINGS_INTEGER, &v.newer, 0, nullptr},
            {"Extra", SETTINGS_INTEGER, &v.extra, 0, nullptr},
            {"Overwrite", SETTINGS_INTEGER, &v.overwrite, 0, nullptr},
            {"Log", SETTINGS_INTEGER, &v.log, 0, nullptr},
            {"Logappend", SETTINGS_INTEGER, &v.log_append, 0, nullptr},
            {"TimeRes", SETTINGS_INTEGER, &v.time_res, 0, nullptr},
            {nullptr, 0, nullptr, 0, nullptr},
        };
        memcpy(table, rows, sizeof rows);
        registration.sub_key = "Twinfolds";
        settings_store_register(table, &registration);
    }

    AppSettings v;
    SettingsEntry table[11];
    SettingsRegistration registration;
};

TEST(RegistryRoots, NamesMatchWholeIgnoringCase)
{
    struct Case {
        const char *text;
        HKEY key;
    };
    const Case cases[] = {
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT}, {"hkcr", HKEY_CLASSES_ROOT},
        {"HKEY_current_user", HKEY_CURRENT_USER}, {"hkcu", HKEY_CURRENT_USER},
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {"HKLM", HKEY_LOCAL_MACHINE},
        {"HKEY_USERS", HKEY_USERS}, {"HKU", HKEY_USERS},
        {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}, {"HKCC", HKEY_CURRENT_CONFIG},
        {"HKC", nullptr}, {"HKEY_CURRENT_USERS", nullptr}, {"HKEY_CURRENT_USE", nullptr},
        {"HKEY_PERFORMANCE_DATA", nullptr}, {"", nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reg_root_from_name(c.text, static_cast<int>(strlen(c.text))), c.key) << c.text;
    // Only the first length characters count.
    EXPECT_EQ(reg_root_from_name("HKCU\\Software", 4), HKEY_CURRENT_USER);
    EXPECT_EQ(reg_root_from_name("HKCU\\Software", 3), nullptr);
}

TEST_F(Registry, PathsOpenCreateAndClose)
{
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(reg_open_path("HKCU", &key, 'r'), nullptr);  // no backslash: nothing opened
    EXPECT_EQ(key, nullptr);
    key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(reg_create_path("HKCU", &key), nullptr);
    EXPECT_EQ(key, reinterpret_cast<HKEY>(1));

    std::string path = std::string(main_path) + "\\A\\B";
    std::string sub = std::string(test_key) + "\\A\\B";
    ErrorBlock *e = reg_open_path(path.c_str(), &key, 'r');
    expect_error(e, ERROR_FILE_NOT_FOUND, "RegOpenKey", sub);
    EXPECT_EQ(key, nullptr);

    // Creating makes every missing parent; the short root name works as well.
    ASSERT_EQ(reg_create_path(("hkcu\\" + sub).c_str(), &key), nullptr);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(reg_set_string(key, "V", "text"), nullptr);
    EXPECT_EQ(reg_close(&key, nullptr), nullptr);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(get_raw("A\\B", "V"), std::string("text", 5));

    // The mode letter sets the access: a key opened for reading cannot be written.
    ASSERT_EQ(reg_open_path(path.c_str(), &key, 'r'), nullptr);
    expect_error(reg_set_string(key, "W", "x"), ERROR_ACCESS_DENIED, "RegSetValueEx", "W");
    EXPECT_EQ(reg_close(&key, nullptr), nullptr);
    for (char mode : {'w', 'a'}) {
        ASSERT_EQ(reg_open_path(path.c_str(), &key, mode), nullptr);
        EXPECT_EQ(reg_set_string(key, "W", "x"), nullptr) << mode;
        EXPECT_EQ(reg_close(&key, nullptr), nullptr);
    }

    // An unknown root gives a null key, so the system refuses the handle.
    e = reg_open_path("HKEY_NOWHERE\\Software", &key, 'r');
    expect_error(e, ERROR_INVALID_HANDLE, "RegOpenKey", "Software");
    EXPECT_EQ(key, nullptr);
    HKEY untouched = reinterpret_cast<HKEY>(1);
    e = reg_create_path("HKEY_NOWHERE\\Software", &untouched);
    expect_error(e, ERROR_INVALID_HANDLE, "RegCreateKey", "Software");
    EXPECT_EQ(untouched, reinterpret_cast<HKEY>(1));

    // Opening a sub-key by name under an open parent.
    HKEY parent;
    ASSERT_EQ(reg_open_path(main_path, &parent, 'r'), nullptr);
    EXPECT_EQ(reg_open_key(parent, "A", &key), nullptr);
    EXPECT_EQ(reg_close(&key, nullptr), nullptr);
    expect_error(reg_open_key(parent, "Z", &key), ERROR_FILE_NOT_FOUND, "RegOpenKey", "Z");
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(reg_close(&parent, nullptr), nullptr);
}

TEST_F(Registry, CloseKeepsTheFirstError)
{
    ErrorBlock earlier = {7, "earlier"};
    HKEY key = nullptr;
    EXPECT_EQ(reg_close(&key, &earlier), &earlier);
    EXPECT_EQ(reg_close(&key, nullptr), nullptr);

    // A failing close, after an earlier failure that lives in the same shared block.
    HKEY bad = reinterpret_cast<HKEY>(0x7ffffff0);
    ErrorBlock *first = reg_open_path((std::string(main_path) + "\\Nope").c_str(), &key, 'r');
    ASSERT_NE(first, nullptr);
    std::string first_text = first->text;
    ErrorBlock *kept = reg_close(&bad, first);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(bad, nullptr);
    EXPECT_EQ(kept->number, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(kept->text, first_text);

    // Without an earlier error the close's own error is returned.
    bad = reinterpret_cast<HKEY>(0x7ffffff0);
    ErrorBlock *e = reg_close(&bad, nullptr);
    expect_error(e, ERROR_INVALID_HANDLE, "RegCloseKey", "");
}

TEST_F(Registry, EnumerationAdvancesAndEnds)
{
    put_text("K1", "a", "1");
    put_text("K2", "b", "22");
    HKEY key;
    ASSERT_EQ(reg_open_path(main_path, &key, 'r'), nullptr);
    char name[64];
    DWORD index = 0;
    int finished = 0;
    std::string names;
    for (;;) {
        DWORD size = sizeof name;
        ASSERT_EQ(reg_enum_key(key, name, &size, &finished, &index), nullptr);
        if (finished)
            break;
        names += std::string(name) + ";";
    }
    EXPECT_EQ(names, "K1;K2;");
    EXPECT_EQ(index, 3u);  // incremented for the call that found the end too
    EXPECT_EQ(reg_close(&key, nullptr), nullptr);

    ASSERT_EQ(reg_open_path((std::string(main_path) + "\\K2").c_str(), &key, 'r'), nullptr);
    char data[8];
    DWORD type = REG_NONE;
    DWORD size = sizeof data;
    index = 0;
    ASSERT_EQ(reg_enum_value(key, name, sizeof name, &type, data, &size, &finished, &index), nullptr);
    EXPECT_EQ(finished, 0);
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, 3u);
    EXPECT_STREQ(data, "22");
    size = sizeof data;
    ASSERT_EQ(reg_enum_value(key, name, sizeof name, &type, data, &size, &finished, &index), nullptr);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(index, 2u);

    // Data longer than the buffer is the registry's error; the index still moves on.
    size = 2;
    index = 0;
    ErrorBlock *e = reg_enum_value(key, name, sizeof name, &type, data, &size, &finished, &index);
    expect_error(e, ERROR_MORE_DATA, "RegEnumValue", "");
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(reg_close(&key, nullptr), nullptr);
}

TEST_F(Registry, ReadPathValueGivesTextOrNothing)
{
    put_text("P", "Path", "C:\\Program Files\\Twinfolds");
    put_text("P", "Empty", "");
    const DWORD number = 5;
    put_raw("P", "Number", REG_DWORD, &number, sizeof number);
    put_raw("P", "Unterminated", REG_SZ, "abc", 3);
    put_raw("P", "Full", REG_SZ, "abcdefgh", 8);
    put_raw("P", "Padded", REG_SZ, "ab\0\0", 4);
    std::string key = std::string(main_path) + "\\P";

    char buffer[300];  // room beyond the sizes passed, to see that nothing is written there
    int length = -1;
    ASSERT_EQ(reg_read_path_value((key + "\\Path").c_str(), buffer, 260, &length), nullptr);
    EXPECT_STREQ(buffer, "C:\\Program Files\\Twinfolds");
    EXPECT_EQ(length, static_cast<int>(strlen(buffer)) + 1);
    ASSERT_EQ(reg_read_path_value((key + "\\Empty").c_str(), buffer, sizeof buffer, &length),
              nullptr);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(length, 1);

    // A string stored without its terminator is terminated when there is room, never read past.
    ASSERT_EQ(reg_read_path_value((key + "\\Unterminated").c_str(), buffer, sizeof buffer, &length),
              nullptr);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(length, 4);
    // The length is that of the text, so a caller never places a zero inside its output.
    ASSERT_EQ(reg_read_path_value((key + "\\Padded").c_str(), buffer, 260, &length), nullptr);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(length, 3);
    ErrorBlock *e = reg_read_path_value((key + "\\Full").c_str(), buffer, 8, &length);
    expect_error(e, ERROR_MORE_DATA, "RegQueryValueEx", "Full");
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(length, 0);

    // The path may sit in the buffer it is read into, as when a path variable is expanded.
    snprintf(buffer, sizeof buffer, "%s\\Path", key.c_str());
    ASSERT_EQ(reg_read_path_value(buffer, buffer, sizeof buffer, &length), nullptr);
    EXPECT_STREQ(buffer, "C:\\Program Files\\Twinfolds");

    struct Failure {
        std::string path;
        int size;
        DWORD code;
        const char *call;
        std::string details;
    };
    const Failure failures[] = {
        {key + "\\Missing", 260, ERROR_FILE_NOT_FOUND, "RegQueryValueEx", "Missing"},
        {key + "X\\Path", 260, ERROR_FILE_NOT_FOUND, "RegOpenKey", std::string(test_key) + "\\PX"},
        {key + "\\Path", 10, ERROR_MORE_DATA, "RegQueryValueEx", "Path"},
        {key + "\\Number", 260, ERROR_DATATYPE_MISMATCH, "RegQueryValueEx", "Number"},
    };
    for (const Failure &f : failures) {
        memset(buffer, 'z', sizeof buffer);
        length = -1;
        e = reg_read_path_value(f.path.c_str(), buffer, f.size, &length);
        expect_error(e, f.code, f.call, f.details);
        EXPECT_STREQ(buffer, "") << f.path;
        EXPECT_EQ(length, 0) << f.path;
        EXPECT_EQ(buffer[f.size], 'z') << f.path;  // nothing written beyond the size
    }

    // Without a backslash there is no key to open, and no error.
    strcpy(buffer, "x");
    length = -1;
    EXPECT_EQ(reg_read_path_value("Path", buffer, sizeof buffer, &length), nullptr);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(length, 0);
}

TEST_F(Settings, SaveWritesTheTableAsText)
{
    strcpy(v.primary, "C:\\Data|D:\\More");
    strcpy(v.log_file, "C:\\Logs\\sync.log");
    v.newer = 1;
    v.time_res = 200;
    v.log_append = -3;
    ASSERT_EQ(settings_store_save(main_path), nullptr);

    struct Stored {
        const char *name;
        const char *text;
    };
    const Stored stored[] = {
        {"Primary", "C:\\Data|D:\\More"}, {"Secondary", ""}, {"Scrap", ""},
        {"LogFile", "C:\\Logs\\sync.log"}, {"Newer", "1"}, {"Extra", "0"}, {"Overwrite", "0"},
        {"Log", "0"}, {"Logappend", "-3"}, {"TimeRes", "200"},
    };
    EXPECT_EQ(count_values("Twinfolds"), 10);
    for (const Stored &s : stored) {
        DWORD type = REG_NONE;
        EXPECT_EQ(get_raw("Twinfolds", s.name, &type), std::string(s.text, strlen(s.text) + 1))
            << s.name;
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << s.name;
    }
    EXPECT_EQ(count_values(nullptr), 0);  // nothing in the main key itself

    // And it reads back.
    AppSettings saved = v;
    memset(&v, 0x55, sizeof v);
    ASSERT_EQ(settings_store_load(main_path), nullptr);
    EXPECT_STREQ(v.primary, saved.primary);
    EXPECT_STREQ(v.secondary, "");
    EXPECT_STREQ(v.scrap, "");
    EXPECT_STREQ(v.log_file, saved.log_file);
    EXPECT_EQ(v.newer, 1);
    EXPECT_EQ(v.extra, 0);
    EXPECT_EQ(v.overwrite, 0);
    EXPECT_EQ(v.log, 0);
    EXPECT_EQ(v.log_append, -3);
    EXPECT_EQ(v.time_res, 200);
}

TEST_F(Settings, LoadWithoutTheMainKeyChangesNothing)
{
    strcpy(v.primary, "keep");
    v.newer = 7;
    ErrorBlock *e = settings_store_load(main_path);
    expect_error(e, ERROR_FILE_NOT_FOUND, "RegOpenKey", test_key);
    EXPECT_STREQ(v.primary, "keep");
    EXPECT_EQ(v.newer, 7);

    // A main key with no registered sub-key in it: nothing is read, no error.
    put_text("Other", "Primary", "elsewhere");
    put_text(nullptr, "Primary", "main key");
    EXPECT_EQ(settings_store_load(main_path), nullptr);
    EXPECT_STREQ(v.primary, "keep");
}

// The error of a stored value of the test table that cannot be used.
std::string unusable(const char *sub, const char *name, const std::string &why)
{
    return std::string("Stored setting ") + main_path + "\\" + sub + "\\" + name +
           " cannot be used: " + why + ". It stays as stored until it is set again.";
}

TEST_F(Settings, LoadTakesUsableTextsAndNamesEveryOther)
{
    const SettingsRange flag = {0, 1};
    const SettingsRange time_res = {0, 32767};
    table[4].extra = reinterpret_cast<intptr_t>(&flag);
    table[9].extra = reinterpret_cast<intptr_t>(&time_res);
    struct Case {
        const char *name;
        DWORD type;
        std::string data;
        const char *loaded;  // the variable after the load, as text
        std::string why;     // empty: loaded
    };
    const DWORD number = 1;
    const std::string fits(259, 'p');
    const Case cases[] = {
        {"Primary", REG_SZ, fits + '\0', fits.c_str(), ""},
        {"Secondary", REG_SZ, std::string(260, 's') + '\0', "before",
         "it holds 260 characters, at most 259 fit"},
        {"Scrap", REG_BINARY, "C:\\x", "before", "it is of type REG_BINARY, not text"},
        {"LogFile", REG_MULTI_SZ, std::string("C:\\log\0\0", 8), "before",
         "it is of type REG_MULTI_SZ, not text"},
        {"Newer", REG_SZ, std::string("12abc", 6), "9", "\"12abc\" is not a whole number"},
        {"Extra", REG_SZ, std::string("", 1), "9", "\"\" is not a whole number"},
        {"Overwrite", REG_DWORD, std::string(reinterpret_cast<const char *>(&number), 4), "9",
         "it is of type REG_DWORD, not text"},
        {"Log", REG_SZ, std::string("99999999999", 12), "9",
         "\"99999999999\" is not a whole number"},
        {"Logappend", REG_SZ, std::string(" -4 ", 5), "-4", ""},
        {"TimeRes", REG_SZ, "35", "35", ""},  // stored without its terminator
    };
    strcpy(v.primary, "before");
    strcpy(v.secondary, "before");
    strcpy(v.scrap, "before");
    strcpy(v.log_file, "before");
    v.newer = v.extra = v.overwrite = v.log = v.log_append = v.time_res = 9;
    for (const Case &c : cases)
        put_raw("Twinfolds", c.name, c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
    ErrorBlock *e = settings_store_load(main_path);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_BADREG);
    const std::string first = e->text;
    const std::string now[] = {v.primary, v.secondary, v.scrap, v.log_file,
                               std::to_string(v.newer), std::to_string(v.extra),
                               std::to_string(v.overwrite), std::to_string(v.log),
                               std::to_string(v.log_append), std::to_string(v.time_res)};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        EXPECT_EQ(now[i], cases[i].loaded) << cases[i].name;

    // Each value that failed stays an error until its variable changes or is set; the load's
    // error is the first of them. Taken in turn, in whatever order the registry lists them.
    std::string named;
    for (int turn = 0; (e = settings_store_unread()) && turn < 10; turn++) {
        if (turn == 0)
            EXPECT_EQ(e->text, first);
        const Case *c = nullptr;
        for (const Case &each : cases) {
            if (e->text == unusable("Twinfolds", each.name, each.why) && !each.why.empty())
                c = &each;
        }
        ASSERT_NE(c, nullptr) << e->text;
        named += std::string(c->name) + " ";
        const SettingsEntry *row = nullptr;
        for (const SettingsEntry &each : table) {
            if (each.name && strcmp(each.name, c->name) == 0)
                row = &each;
        }
        if (turn % 2)
            settings_store_mark_set(row->variable);
        else if (row->kind == SETTINGS_STRING)
            strcpy(static_cast<char *>(row->variable), "changed");
        else
            *static_cast<int32_t *>(row->variable) = 0;
    }
    EXPECT_EQ(settings_store_unread(), nullptr);
    EXPECT_EQ(named.size(), strlen("Secondary Scrap LogFile Newer Extra Overwrite Log ")) << named;
}

TEST_F(Settings, ANumberOutsideItsRowsRangeIsAnError)
{
    const SettingsRange flag = {0, 1};
    const SettingsRange time_res = {0, 32767};
    table[4].extra = reinterpret_cast<intptr_t>(&flag);
    table[9].extra = reinterpret_cast<intptr_t>(&time_res);
    put_text("Twinfolds", "TimeRes", "99999");
    put_text("Twinfolds", "Newer", "2");
    put_text("Twinfolds", "Log", "-7");  // a row without a range takes any number
    v.newer = v.time_res = 5;
    ASSERT_NE(settings_store_load(main_path), nullptr);
    EXPECT_EQ(v.newer, 5);
    EXPECT_EQ(v.time_res, 5);
    EXPECT_EQ(v.log, -7);
    settings_store_mark_set(&v.newer);
    ErrorBlock *e = settings_store_unread();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, unusable("Twinfolds", "TimeRes", "99999 lies outside 0 to 32767"));
    settings_store_mark_set(&v.time_res);
    e = settings_store_unread();
    ASSERT_EQ(e, nullptr) << e->text;
    put_text("Twinfolds", "TimeRes", "32767");
    put_text("Twinfolds", "Newer", "1");
    ASSERT_EQ(settings_store_load(main_path), nullptr);
    EXPECT_EQ(v.time_res, 32767);
    EXPECT_EQ(v.newer, 1);
    put_text("Twinfolds", "Newer", "2");
    e = settings_store_load(main_path);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, unusable("Twinfolds", "Newer", "2 lies outside 0 to 1"));
}

TEST_F(Settings, ALongValueIsThatValuesErrorAndTheLoadGoesOn)
{
    // Whatever its size, a value is read whole, so the values after it are read too.
    for (size_t length : {1023u, 1024u, 5000u}) {
        SCOPED_TRACE(length);
        SHDeleteKeyA(HKEY_CURRENT_USER, test_key);
        put_text("Twinfolds", "Newer", "1");
        put_text("Twinfolds", "Primary", std::string(length, 'x'));
        put_text("Twinfolds", "Scrap", "C:\\Scrap");
        put_text("Twinfolds", "TimeRes", "200");
        memset(&v, 0, sizeof v);
        ErrorBlock *e = settings_store_load(main_path);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->text, unusable("Twinfolds", "Primary",
                                    "it holds " + std::to_string(length) +
                                        " characters, at most 259 fit"));
        EXPECT_STREQ(v.primary, "");
        EXPECT_EQ(v.newer, 1);
        EXPECT_STREQ(v.scrap, "C:\\Scrap");
        EXPECT_EQ(v.time_res, 200);
    }
}

// Texts of any script: stored as the system's Unicode (read back through the wide call as the
// same characters), loaded back byte for byte, and limited by their characters as the system
// counts them (a character beyond the first plane counts two), not by their bytes.
TEST_F(Settings, TextsOfAnyScriptRoundTripAndCountCharacters)
{
    auto times = [](const std::string &unit, int n) {
        std::string text;
        for (int i = 0; i < n; i++)
            text += unit;
        return text;
    };
    const std::string greek = "\xCE\xB1", emoji = "\xF0\x9F\x98\x80";  // 2 and 4 bytes
    struct Case {
        const char *name;
        std::string text;
        int characters;  // 0: it fits
    } cases[] = {
        {"mixed scripts",
         "Z:\\\xE6\x97\xA5\xE6\x9C\xAC\\\xCE\x95\xCE\xBB\\\xD7\xA2\xD7\x91\\" + emoji + ".txt", 0},
        {"259 Greek letters", times(greek, 259), 0},
        {"260 Greek letters", times(greek, 260), 260},
        {"129 emoji", times(emoji, 129) + "x", 0},
        {"130 emoji", times(emoji, 130), 260},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SHDeleteKeyA(HKEY_CURRENT_USER, test_key);
        memset(&v, 0, sizeof v);
        strcpy(v.secondary, "before");
        if (!c.characters) {
            strcpy(v.primary, c.text.c_str());
            ASSERT_EQ(settings_store_save(main_path), nullptr);
            wchar_t wide[1024] = {};
            DWORD size = sizeof wide - sizeof wide[0];
            HKEY key;
            std::wstring sub(test_key, test_key + strlen(test_key));
            ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (sub + L"\\Twinfolds").c_str(), 0,
                                    KEY_READ, &key),
                      ERROR_SUCCESS);
            EXPECT_EQ(RegQueryValueExW(key, L"Primary", nullptr, nullptr,
                                       reinterpret_cast<BYTE *>(wide), &size),
                      ERROR_SUCCESS);
            RegCloseKey(key);
            wchar_t expected[1024];
            ASSERT_GT(MultiByteToWideChar(CP_UTF8, 0, c.text.c_str(), -1, expected, 1024), 0);
            EXPECT_EQ(std::wstring(wide), std::wstring(expected));
            memset(v.primary, 0, sizeof v.primary);
            ASSERT_EQ(settings_store_load(main_path), nullptr);
            EXPECT_EQ(std::string(v.primary), c.text);
        } else {
            put_text("Twinfolds", "Secondary", c.text);
            ErrorBlock *e = settings_store_load(main_path);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->text, unusable("Twinfolds", "Secondary",
                                        "it holds " + std::to_string(c.characters) +
                                            " characters, at most 259 fit"));
            EXPECT_STREQ(v.secondary, "before");
        }
    }
}

// What a save does with the values the load could not use or took expanded: each stays as
// stored, byte for byte, while its variable holds what the load left in it; once changed or
// set it is written, and from then on saved as any other value.
TEST_F(Settings, SaveLeavesUnreadAndExpandedValuesAsStored)
{
    SetEnvironmentVariableA("TF_SETTINGS_TEST_DIR", "C:\\Expanded");
    const DWORD number = 7;
    const std::string dword(reinterpret_cast<const char *>(&number), 4);
    const std::string expand_text("%TF_SETTINGS_TEST_DIR%\\Scrap", 29);
    const std::string long_text(300, 'l');
    put_raw("Twinfolds", "Scrap", REG_EXPAND_SZ, expand_text.data(),
            static_cast<DWORD>(expand_text.size()));
    put_raw("Twinfolds", "Secondary", REG_DWORD, dword.data(), 4);
    put_text("Twinfolds", "LogFile", long_text);
    put_text("Twinfolds", "TimeRes", "abc");
    put_text("Twinfolds", "Primary", "C:\\P");
    ASSERT_NE(settings_store_load(main_path), nullptr);
    EXPECT_STREQ(v.scrap, "C:\\Expanded\\Scrap");
    EXPECT_STREQ(v.primary, "C:\\P");

    auto raw = [](const char *name) {
        DWORD type = REG_NONE;
        std::string data = get_raw("Twinfolds", name, &type);
        return std::to_string(type) + ":" + data;
    };
    const std::string stored[] = {raw("Scrap"), raw("Secondary"), raw("LogFile"),
                                  raw("TimeRes")};
    v.newer = 1;
    strcpy(v.primary, "C:\\Q");
    ASSERT_EQ(settings_store_save(main_path), nullptr);
    EXPECT_EQ(raw("Scrap"), stored[0]);
    EXPECT_EQ(raw("Secondary"), stored[1]);
    EXPECT_EQ(raw("LogFile"), stored[2]);
    EXPECT_EQ(raw("TimeRes"), stored[3]);
    EXPECT_EQ(get_raw("Twinfolds", "Primary"), std::string("C:\\Q", 5));
    EXPECT_EQ(get_raw("Twinfolds", "Newer"), std::string("1", 2));
    EXPECT_EQ(get_raw("Twinfolds", "Overwrite"), std::string("0", 2));  // never stored before

    // Changed, set to what it held, or changed and back: only the first two are written.
    strcpy(v.secondary, "C:\\S");
    settings_store_mark_set(&v.time_res);
    strcpy(v.log_file, "x");
    strcpy(v.log_file, "");
    ASSERT_EQ(settings_store_save(main_path), nullptr);
    DWORD type = REG_NONE;
    EXPECT_EQ(get_raw("Twinfolds", "Secondary", &type), std::string("C:\\S", 5));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(get_raw("Twinfolds", "TimeRes"), std::string("0", 2));
    EXPECT_EQ(raw("LogFile"), stored[2]);
    EXPECT_EQ(raw("Scrap"), stored[0]);
    EXPECT_NE(settings_store_unread(), nullptr);  // LogFile's

    // Once written, a row is saved as any other: back to its old text, it is written again.
    strcpy(v.secondary, "");
    ASSERT_EQ(settings_store_save(main_path), nullptr);
    EXPECT_EQ(get_raw("Twinfolds", "Secondary"), std::string("", 1));
    SetEnvironmentVariableA("TF_SETTINGS_TEST_DIR", nullptr);
}

TEST_F(Settings, NamesAreTrimmedThenMatchedExactly)
{
    put_text("Twinfolds more text", "Primary ", "trimmed value name");
    put_text("Twinfolds more text", " Newer\tx", "5");
    put_text("Twinfolds more text", "primary", "wrong case");
    put_text("Twinfolds more text", "Prim", "prefix only");
    put_text("twinfolds", "Secondary", "wrong case of sub-key");
    put_text(" ", "Secondary", "empty trimmed sub-key");
    ASSERT_EQ(settings_store_load(main_path), nullptr);
    EXPECT_STREQ(v.primary, "trimmed value name");
    EXPECT_EQ(v.newer, 5);
    EXPECT_STREQ(v.secondary, "");
}

TEST_F(Settings, SaveErrorsNameTheCall)
{
    ErrorBlock *e = settings_store_save("HKEY_NOWHERE\\Software\\Brackenhill");
    expect_error(e, ERROR_INVALID_HANDLE, "RegCreateKey", "Software\\Brackenhill");
    // A main key path without a backslash opens nothing, so the table has no key to go to.
    e = settings_store_save("Twinfolds");
    ASSERT_NE(e, nullptr);
    expect_error(e, ERROR_INVALID_HANDLE, "RegCreateKey", "Twinfolds");
}

int32_t choice_value;
char converted[64];

void convert(char *buffer, int direction)
{
    if (direction == SETTINGS_SAVE)
        snprintf(buffer, SETTINGS_TEXT_SIZE, "<%s>", converted);
    else
        snprintf(converted, sizeof converted, "[%s]", buffer);
}

const SettingsChoice colours[] = {{"Red", 1}, {"Green", 2}, {"Blue", 40}, {nullptr, 0}};
int32_t skipped = 3;
int32_t after = 0;

const SettingsEntry other_table[] = {
    {"Colour", SETTINGS_CHOICE, &choice_value, reinterpret_cast<intptr_t>(colours), nullptr},
    {"Converted", SETTINGS_STRING, nullptr, 0, convert},
    {"Skipped", 9, &skipped, 0, nullptr},
    {"After", SETTINGS_INTEGER, &after, 0, nullptr},
    {nullptr, 0, nullptr, 0, nullptr},
};

TEST_F(Settings, ChoicesConvertsAndOtherKinds)
{
    SettingsRegistration other = {"Other", nullptr, nullptr};
    settings_store_register(other_table, &other);
    settings_store_register(other_table, &other);  // again: no loop in the list
    choice_value = 40;
    strcpy(converted, "x y");
    after = 6;
    ASSERT_EQ(settings_store_save(main_path), nullptr);
    EXPECT_EQ(get_raw("Other", "Colour"), std::string("Blue", 5));
    EXPECT_EQ(get_raw("Other", "Converted"), std::string("<x y>", 6));
    EXPECT_EQ(get_raw("Other", "Skipped"), "<missing>");
    EXPECT_EQ(get_raw("Twinfolds", "Newer"), std::string("0", 2));  // both tables written

    put_text("Other", "Colour", "  Green  ");
    put_text("Other", "Skipped", "8");
    ASSERT_EQ(settings_store_load(main_path), nullptr);
    EXPECT_EQ(choice_value, 2);
    EXPECT_STREQ(converted, "[<x y>]");
    EXPECT_EQ(skipped, 3);

    for (const char *name : {"green", "Purple", ""}) {
        put_text("Other", "Colour", name);
        ErrorBlock *e = settings_store_load(main_path);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->text, unusable("Other", "Colour",
                                    std::string("\"") + name + "\" is not one of its names"));
        EXPECT_EQ(choice_value, 2) << name;
    }
    put_text("Other", "Colour", "Green");
    ASSERT_EQ(settings_store_load(main_path), nullptr);

    // A value with no name in its list stops the save at that entry.
    choice_value = 3;
    after = 11;
    ErrorBlock *e = settings_store_save(main_path);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_NOTOKVAL);
    EXPECT_STREQ(e->text, "ENOTOKVAL");  // the token has no line in the messages file
    EXPECT_EQ(get_raw("Other", "After"), std::string("6", 2));
}

TEST_F(Settings, EmptySubKeyNameWritesTheMainKeyOnly)
{
    SettingsRegistration main_table = {"", nullptr, nullptr};
    settings_store_register(other_table, &main_table);
    choice_value = 1;
    after = 4;
    ASSERT_EQ(settings_store_save(main_path), nullptr);
    EXPECT_EQ(get_raw(nullptr, "Colour"), std::string("Red", 4));
    EXPECT_EQ(get_raw(nullptr, "After"), std::string("4", 2));
    after = 0;
    ASSERT_EQ(settings_store_load(main_path), nullptr);
    EXPECT_EQ(after, 0);
}

struct Record {
    int32_t id;
    char name[8];
    int32_t size;
};
static_assert(sizeof(Record) == 16, "matches the format I S8 I");

TEST_F(Settings, ArraysRoundTripWithinTheirCapacity)
{
    static Record records[120];
    static int32_t count;
    static SettingsArray array = {&count, "IS8I", 120};
    static const SettingsEntry array_table[] = {
        {"Item", SETTINGS_ARRAY, records, reinterpret_cast<intptr_t>(&array), nullptr},
        {nullptr, 0, nullptr, 0, nullptr},
    };
    SettingsRegistration list = {"Lists", nullptr, nullptr};
    settings_store_register(array_table, &list);

    memset(records, 0, sizeof records);
    records[0] = {5, "a b", -7};
    records[1] = {6, "C:\\x", 0};
    records[2] = {7, "", 8};
    memcpy(records[3].name, "12345678", 8);  // fills its field with no terminator
    for (int i = 4; i < 101; i++)
        records[i].id = i;
    count = 101;
    ASSERT_EQ(settings_store_save(main_path), nullptr);
    EXPECT_EQ(get_raw("Lists\\Item", "Item00"), std::string("5 a\\sb -7 ", 11));
    EXPECT_EQ(get_raw("Lists\\Item", "Item01"), std::string("6 C:\\\\x 0 ", 11));
    EXPECT_EQ(get_raw("Lists\\Item", "Item02"), std::string("7 \\ 8 ", 7));
    EXPECT_EQ(get_raw("Lists\\Item", "Item03"), std::string("0 12345678 0 ", 14));
    EXPECT_EQ(get_raw("Lists\\Item", "Item100"), std::string("100 \\ 0 ", 9));
    EXPECT_EQ(get_raw("Lists\\Item", "Count"), std::string("101", 4));

    Record saved[4];
    memcpy(saved, records, sizeof saved);
    memset(records, 0x41, sizeof records);
    count = 0;
    ASSERT_EQ(settings_store_load(main_path), nullptr);
    EXPECT_EQ(count, 101);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(records[i].id, saved[i].id) << i;
        EXPECT_STREQ(records[i].name, saved[i].name) << i;
        EXPECT_EQ(records[i].size, saved[i].size) << i;
    }
    EXPECT_STREQ(records[3].name, "1234567");  // cut to its field on the way back
    EXPECT_EQ(records[100].id, 100);

    // A shorter array hides the records left over from a longer one.
    count = 2;
    ASSERT_EQ(settings_store_save(main_path), nullptr);
    count = 0;
    ASSERT_EQ(settings_store_load(main_path), nullptr);
    EXPECT_EQ(count, 2);

    // A stored count beyond the capacity, and records with missing or bad words.
    array.capacity = 3;
    put_text("Lists\\Item", "Count", "50");
    put_text("Lists\\Item", "Item00", "  9  ");
    put_text("Lists\\Item", "Item01", "x y\\s\\z z");
    put_text("Lists\\Item", "Item02", "1 much\\stoo\\slong 2");
    put_text("Lists\\Item", "Item03", "77");
    records[0] = {1, "keep", 2};
    records[1] = {3, "", 4};
    records[3].id = 0;
    ASSERT_EQ(settings_store_load(main_path), nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(records[0].id, 9);
    EXPECT_STREQ(records[0].name, "keep");
    EXPECT_EQ(records[0].size, 2);
    EXPECT_EQ(records[1].id, 3);
    EXPECT_STREQ(records[1].name, "y z");
    EXPECT_EQ(records[1].size, 4);
    EXPECT_STREQ(records[2].name, "much to");
    EXPECT_EQ(records[2].size, 2);
    EXPECT_EQ(records[3].id, 0);
}

}  // namespace
