// The workspace store in the test's own process, against the registry of the test prefix:
// names that cannot be used, a whole set-up kept and brought back, the set-up of no workspace
// staying in the settings' own key, damaged stored workspaces refused whole and left as
// stored, deleting, the workspace remembered from the last save, and "-workspace" on the
// command line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "app/cmdline.h"
#include "app/dialogs.h"
#include "app/errors.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "engine/rules.h"
#include "toolkit/services/settings_store.h"

namespace {

const char values_key[] = "Software\\Brackenhill\\Twinfolds\\Twinfolds";

void delete_tree(HKEY parent, const char *name)
{
    HKEY key;
    if (RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    char sub[256];
    DWORD size = sizeof sub;
    while (RegEnumKeyExA(key, 0, sub, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        delete_tree(key, sub);
        size = sizeof sub;
    }
    RegCloseKey(key);
    RegDeleteKeyA(parent, name);
}

const std::string workspaces_key = std::string(values_key) + "\\Workspaces";

std::string workspace_path(const std::string &name)
{
    return workspaces_key + "\\" + name;
}

// A stored value as text, or "<none>" when it is missing.
std::string stored(const std::string &key_path, const char *name)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<none>";
    char data[2048];
    DWORD size = sizeof data - 1;
    DWORD type;
    LONG code = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data), &size);
    RegCloseKey(key);
    if (code != ERROR_SUCCESS)
        return "<none>";
    data[size] = 0;
    return type == REG_SZ ? std::string(data) : "<type " + std::to_string(type) + ">";
}

void store_raw(const std::string &key_path, const char *name, DWORD type, const std::string &data)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE *>(data.c_str()),
                             static_cast<DWORD>(data.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void delete_raw(const std::string &key_path, const char *name)
{
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key_path.c_str(), 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, name), ERROR_SUCCESS);
    RegCloseKey(key);
}

// The whole set-up as one text, so that a difference anywhere shows.
std::string setup_text(void)
{
    std::string out = std::string(settings.primary) + ";" + settings.secondary + ";" +
                      settings.scrap + ";" + settings.log_file + ";";
    for (int32_t value : {settings.newer, settings.extra, settings.overwrite, settings.log,
                          settings.log_append, settings.time_res})
        out += std::to_string(value) + ",";
    out += "#auto=" + std::to_string(settings.scrap_history);
    int position = 0;
    while (const char *rule = rules_next(&position))
        out += std::string("[") + rule + "]";
    return out;
}

// A set-up of its own for each seed, every part of it different.
void set_up(int seed, std::vector<std::string> rules)
{
    std::string s = std::to_string(seed);
    strcpy(settings.primary, ("C:\\P" + s + "|C:\\Q" + s).c_str());
    strcpy(settings.secondary, ("D:\\S" + s + "|D:\\T" + s).c_str());
    strcpy(settings.scrap, ("E:\\Scrap" + s).c_str());
    strcpy(settings.log_file, ("F:\\run" + s + ".log").c_str());
    settings.newer = seed & 1;
    settings.extra = (seed >> 1) & 1;
    settings.overwrite = !(seed & 1);
    settings.log = !((seed >> 1) & 1);
    settings.log_append = seed & 1;
    settings.time_res = 100 + seed;
    settings.scrap_history = !(seed & 1);
    rules_clear();
    for (const std::string &rule : rules)
        ASSERT_EQ(rules_add(rule.c_str()), nullptr);
}

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        delete_tree(HKEY_CURRENT_USER, values_key);
        settings = Settings{};
        ASSERT_EQ(rules_init(), nullptr);
        static ErrorTableLink app_errors;
        static bool registered = (error_table_register(errors_table(), &app_errors), true);
        (void)registered;  // once per process
        restart();
    }
    void TearDown() override
    {
        settings_set_saver(nullptr);
        settings_store_reset();
        workspace_current[0] = 0;
        rules_clear();
        delete_tree(HKEY_CURRENT_USER, values_key);
    }
    // The program starting again: what it loads from the registry alone.
    void restart()
    {
        settings = Settings{};
        workspace_current[0] = 0;
        rules_clear();
        // The settings' table and its load, as start-up sets them up.
        static SettingsRegistration registration = {"Twinfolds", nullptr, nullptr};
        settings_store_reset();
        settings_store_register(settings_entries(), &registration);
        // Nothing stored yet is no fault here.
        (void)settings_store_load(settings_main_key);
        ASSERT_EQ(workspace_setup(), nullptr);
    }
};

TEST_F(WorkspaceTest, NamesThatCannotNameARegistryKeyAreRefusedWithTheReason)
{
    struct Case {
        std::string name;
        const char *message;  // null: the name is taken
    };
    std::string greek_204;
    for (int i = 0; i < 204; i++)
        greek_204 += "\xCE\xB1";
    const Case cases[] = {
        {"", "A workspace needs a name: the name is empty"},
        {"   ", "A workspace needs a name: the name is empty"},
        {"Photos\\2024", "The workspace name \"Photos\\2024\" holds a \\, which Windows does not "
                         "allow in the name of a registry key"},
        {"\\", "holds a \\"},
        // The key's path below HKEY_CURRENT_USER holds at most 255 characters.
        {std::string(204, 'n'), "The workspace name holds 204 characters; Windows allows at most "
                                "203 in the name of its registry key"},
        // Characters of any script, counted as the system counts them, not as bytes.
        {greek_204, "The workspace name holds 204 characters; Windows allows at most 203"},
        {"tab\there", "cannot hold a control character"},
        {"Photos", nullptr},
        {"Work & play", nullptr},
        {" spaced out ", nullptr},
        {"a.b/c", nullptr},
        {std::string(203, 'n'), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.substr(0, 30));
        ErrorBlock *e = workspace_store(c.name.c_str());
        if (!c.message) {
            EXPECT_EQ(e, nullptr) << e->text;
            EXPECT_TRUE(workspace_exists(c.name.c_str()));
            EXPECT_STREQ(workspace_current, c.name.c_str());
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_NE(std::string(e->text).find(c.message), std::string::npos) << e->text;
        EXPECT_FALSE(workspace_exists(c.name.c_str()));
    }
    // Only the names taken were stored.
    char names[WORKSPACE_LIST_MAX][WORKSPACE_NAME_SIZE];
    int count = -1;
    ASSERT_EQ(workspace_list(names, &count), nullptr);
    EXPECT_EQ(count, 5);
}

TEST_F(WorkspaceTest, EachWorkspaceKeepsItsWholeSetUpAndTheSettingsKeepNoWorkspaces)
{
    // What is changed while a workspace is current, or none, belongs to it.
    set_up(0, {"*.tmp", "...\\cache"});
    std::string none = setup_text();
    ASSERT_EQ(settings_save_all(), nullptr);
    ASSERT_EQ(workspace_store("Photos"), nullptr);
    set_up(1, {"*.bak"});
    std::string photos = setup_text();
    ASSERT_EQ(workspace_store("Work"), nullptr);
    set_up(2, {"a", "b", "c"});
    std::string work = setup_text();
    EXPECT_STREQ(workspace_current, "Work");
    ASSERT_NE(photos, work);

    ASSERT_EQ(workspace_open("Photos"), nullptr);
    EXPECT_EQ(setup_text(), photos);
    ASSERT_EQ(workspace_open("Work"), nullptr);
    EXPECT_EQ(setup_text(), work);

    // A change made while a workspace is current goes into that workspace, not elsewhere.
    strcpy(settings.primary, "C:\\Changed");
    rules_clear();
    ASSERT_EQ(rules_add("only"), nullptr);
    std::string changed = setup_text();
    ASSERT_EQ(workspace_open("Photos"), nullptr);
    EXPECT_EQ(setup_text(), photos);
    ASSERT_EQ(workspace_open("work"), nullptr);  // names match ignoring case
    EXPECT_EQ(setup_text(), changed);
    // Choosing the current one again keeps what is set now, which it has not stored yet.
    strcpy(settings.scrap, "E:\\Unsaved");
    std::string unsaved = setup_text();
    ASSERT_EQ(workspace_open("WORK"), nullptr);
    EXPECT_EQ(setup_text(), unsaved);
    strcpy(settings.scrap, "E:\\Scrap2");
    // The shorter rule list left no old rule behind.
    EXPECT_EQ(stored(workspace_path("Work"), "RuleCount"), "1");
    EXPECT_EQ(stored(workspace_path("Work"), "Rule2"), "<none>");

    // The settings' own key still holds the set-up of no workspace, and names the current one.
    ASSERT_EQ(settings_save_all(), nullptr);
    EXPECT_EQ(stored(values_key, "Primary"), "C:\\P0|C:\\Q0");
    EXPECT_EQ(stored(values_key, "TimeRes"), "100");
    EXPECT_EQ(stored(workspaces_key, "Current"), "work");
    EXPECT_EQ(stored(workspace_path("Work"), "Primary"), "C:\\Changed");
    EXPECT_EQ(stored(workspace_path("Photos"), "AutoIncrement"), "0");
    EXPECT_EQ(stored(workspace_path("Photos"), "Rule1"), "*.bak");

    // A start opens the workspace that was current; deleting it brings back no workspace's.
    restart();
    EXPECT_EQ(workspace_unopened(), nullptr);
    EXPECT_STREQ(workspace_current, "work");
    EXPECT_EQ(setup_text(), changed);
    ASSERT_EQ(workspace_delete_current(), nullptr);
    EXPECT_FALSE(workspace_exists("Work"));
    EXPECT_TRUE(workspace_exists("Photos"));
    EXPECT_STREQ(workspace_current, "");
    // The rules of no workspace are not stored: a start has none. Its auto-increment box is
    // stored with the other settings.
    std::string none_stored = none.substr(0, none.find('['));
    EXPECT_EQ(setup_text(), none_stored);
    EXPECT_EQ(stored(workspaces_key, "Current"), "");
    restart();
    EXPECT_STREQ(workspace_current, "");
    EXPECT_EQ(setup_text(), none_stored);
}

TEST_F(WorkspaceTest, ADamagedWorkspaceIsNamedChangesNothingAndStaysAsStored)
{
    struct Damage {
        const char *what;
        const char *value;  // stored with type; a null data deletes it
        DWORD type;
        const char *data;
        const char *message;
    };
    std::string long_path(300, 'p');
    const Damage damages[] = {
        {"a number that is none", "TimeRes", REG_SZ, "soon",
         "Stored setting HKEY_CURRENT_USER\\Software\\Brackenhill\\Twinfolds\\Twinfolds\\"
         "Workspaces\\Broken\\TimeRes cannot be used: \"soon\" is not a whole number"},
        {"a switch out of range", "Newer", REG_SZ, "2", "Broken\\Newer cannot be used: 2 lies "
                                                        "outside 0 to 1"},
        {"a number stored as a number", "Extra", REG_DWORD, "1",
         "Broken\\Extra cannot be used: it is of type REG_DWORD, not text"},
        {"a path too long", "Primary", REG_SZ, long_path.c_str(),
         "Broken\\Primary cannot be used: it holds 300 characters, at most 259 fit"},
        {"a rule count that is none", "RuleCount", REG_SZ, "two",
         "Broken\\RuleCount cannot be used"},
        {"more rules counted than stored", "RuleCount", REG_SZ, "3",
         "Stored workspace \"Broken\" cannot be used: its RuleCount gives 3 rules, but 2 Rule "
         "values are stored. It stays as stored."},
        {"more rules stored than counted", "Rule7", REG_SZ, "*.old",
         "its RuleCount gives 2 rules, but 3 Rule values are stored"},
        {"a rule missing from the list", "Rule2", REG_SZ, nullptr,
         "its RuleCount gives 2 rules, but 1 Rule values are stored"},
        {"a rule of another type", "Rule1", REG_BINARY, "x",
         "Stored workspace \"Broken\" cannot be used: its value Rule1 is not of type REG_SZ"},
        {"a blank rule", "Rule2", REG_SZ, "  ", "its value Rule2 is blank"},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        set_up(5, {"keep", "these"});
        ASSERT_EQ(workspace_store("Broken"), nullptr);
        ASSERT_EQ(stored(workspace_path("Broken"), "RuleCount"), "2");
        ASSERT_EQ(stored(workspace_path("Broken"), "Rule2"), "these");
        ASSERT_EQ(workspace_store("Good"), nullptr);
        set_up(6, {"other"});
        if (d.data)
            store_raw(workspace_path("Broken"), d.value, d.type, d.data);
        else
            delete_raw(workspace_path("Broken"), d.value);
        std::string before = setup_text();
        std::string as_stored = stored(workspace_path("Broken"), d.value);

        for (ErrorBlock *e : {workspace_check("Broken"), workspace_open("Broken")}) {
            ASSERT_NE(e, nullptr);
            EXPECT_NE(std::string(e->text).find(d.message), std::string::npos) << e->text;
        }
        EXPECT_EQ(setup_text(), before);
        EXPECT_STREQ(workspace_current, "Good");
        // The damaged value is never saved over, and the good one is untouched.
        ASSERT_EQ(settings_save_all(), nullptr);
        EXPECT_EQ(stored(workspace_path("Broken"), d.value), as_stored);
        ASSERT_EQ(workspace_open("Good"), nullptr);
        EXPECT_EQ(setup_text(), before);

        // Remembered as current, it is not opened at the next start, and not lost either.
        store_raw(workspaces_key, "Current", REG_SZ, "Broken");
        restart();
        ASSERT_NE(workspace_unopened(), nullptr);
        EXPECT_NE(std::string(workspace_unopened()->text).find(d.message), std::string::npos);
        EXPECT_STREQ(workspace_current, "");
        ASSERT_EQ(settings_save_all(), nullptr);
        EXPECT_EQ(stored(workspace_path("Broken"), d.value), as_stored);
        delete_tree(HKEY_CURRENT_USER, values_key);
        restart();
    }
}

TEST_F(WorkspaceTest, AnUnknownWorkspaceIsNamed)
{
    store_raw(workspaces_key, "Current", REG_SZ, "Gone");
    restart();
    ASSERT_NE(workspace_unopened(), nullptr);
    EXPECT_STREQ(workspace_unopened()->text, "There is no stored workspace \"Gone\"");
    EXPECT_STREQ(workspace_current, "");
    ErrorBlock *e = workspace_open("Elsewhere");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->text, "There is no stored workspace \"Elsewhere\"");
    // Opening or storing one clears the start-up's error.
    ASSERT_EQ(workspace_store("Here"), nullptr);
    EXPECT_EQ(workspace_unopened(), nullptr);

    // A name of the current workspace that cannot be read opens none, and is named.
    store_raw(workspaces_key, "Current", REG_BINARY, "Here");
    restart();
    ASSERT_NE(workspace_unopened(), nullptr);
    EXPECT_STREQ(workspace_unopened()->text,
                 "Stored setting HKEY_CURRENT_USER\\Software\\Brackenhill\\Twinfolds\\Twinfolds\\"
                 "Workspaces\\Current cannot be used: it is of type REG_BINARY, not text. It stays "
                 "as stored until it is set again.");
    EXPECT_STREQ(workspace_current, "");
    EXPECT_TRUE(workspace_exists("Here"));
}

ErrorBlock *parse(std::vector<std::string> arguments, bool *quit)
{
    std::vector<char *> argv = {const_cast<char *>("Twinfolds.exe")};
    for (std::string &argument : arguments)
        argv.push_back(&argument[0]);
    return cmdline_parse(static_cast<int>(argv.size()), argv.data(), quit);
}

// "-workspace" is opened before every other option wherever it stands, so they change its
// set-up; an unknown or damaged one refuses the line, which changes nothing.
TEST_F(WorkspaceTest, TheCommandLineOpensAWorkspaceBeforeItsOtherOptions)
{
    // No workspace's set-up is seed 3; "Photos" holds seed 4 (Newer 0, Overwrite 1).
    set_up(3, {});
    ASSERT_EQ(workspace_store("Photos"), nullptr);
    set_up(4, {"ws"});
    ASSERT_EQ(settings_save_all(), nullptr);
    store_raw(workspaces_key, "Current", REG_SZ, "");
    store_raw(workspace_path("Broken"), "TimeRes", REG_SZ, "x");
    restart();
    ASSERT_STREQ(workspace_current, "");
    ASSERT_STREQ(settings.primary, "C:\\P3|C:\\Q3");

    bool quit = true;
    ASSERT_EQ(parse({"-newer", "~overwrite", "-rule", "cli", "-workspace", "Photos"}, &quit),
              nullptr);
    EXPECT_FALSE(quit);
    EXPECT_STREQ(workspace_current, "Photos");
    EXPECT_STREQ(settings.primary, "C:\\P4|C:\\Q4");
    EXPECT_EQ(settings.newer, 1);
    EXPECT_EQ(settings.overwrite, 0);
    EXPECT_NE(setup_text().find("[ws][cli]"), std::string::npos) << setup_text();
    // Stored into the workspace; the settings' own key keeps no workspace's set-up.
    ASSERT_EQ(settings_save_all(), nullptr);
    EXPECT_EQ(stored(workspace_path("Photos"), "Newer"), "1");
    EXPECT_EQ(stored(workspace_path("Photos"), "Overwrite"), "0");
    EXPECT_EQ(stored(workspace_path("Photos"), "Rule2"), "cli");
    EXPECT_EQ(stored(values_key, "Primary"), "C:\\P3|C:\\Q3");
    EXPECT_EQ(stored(values_key, "TimeRes"), "103");
    EXPECT_EQ(stored(workspaces_key, "Current"), "Photos");

    struct Refusal {
        std::vector<std::string> arguments;
        const char *message;
    };
    const Refusal refusals[] = {
        {{"-quit", "-workspace", "Nowhere"}, "There is no stored workspace \"Nowhere\""},
        {{"-primary", "X", "-workspace", "Bad\\Name", "-quit"}, "holds a \\"},
        {{"-workspace", "Broken", "-quit"}, "Broken\\TimeRes cannot be used"},
        {{"-newer", "-workspace"}, "The command line option -workspace needs a value after it"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.message);
        std::string before = setup_text();
        ErrorBlock *e = parse(r.arguments, &quit);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(std::string(e->text).find(r.message), std::string::npos) << e->text;
        EXPECT_EQ(cmdline_exit_code(e), QUIT_BAD_COMMAND);
        EXPECT_EQ(setup_text(), before);
        EXPECT_STREQ(workspace_current, "Photos");
    }
}

}  // namespace
