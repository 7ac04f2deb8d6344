// The removal script's text: lines, commands, which names and registry paths pass, and the
// deferral test. Tables of cases; a seeded random walk over odd texts checks the invariants.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "uninstall/script.h"

namespace {

// Drives script_next_line until it reports no more lines; position carries the progress from one
// call to the next and starts at 0. A line comes back as a pointer into text with a length, so it
// is copied by that length and not as a terminated string.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t position = 0;
    const char *line;
    size_t length;
    while (script_next_line(text.data(), text.size(), &position, &line, &length))
        lines.emplace_back(line, length);
    return lines;
}

// "" for a refused name, else what the buffer holds.
std::string accepted(const std::string &argument)
{
    char buffer[SCRIPT_NAME_SIZE];
    // The filler leaves no chance zero in the buffer: if an accepted name were not terminated, the
    // text read back would run on into the z's and differ from the expected one.
    memset(buffer, 'z', sizeof buffer);
    return script_name_accept(argument.data(), argument.size(), buffer) ? buffer : "";
}

}  // namespace

TEST(Script, LinesEndAtEveryControlByteAndAtTheEnd)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(lines_of("file:a\r\ndir:b\n\n\nkey:c"), (Lines{"file:a", "dir:b", "key:c"}));
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // \x01c would be a single character. 0x1f is the highest control byte below the space.
    EXPECT_EQ(lines_of("a\tb\x01" "c\x1f"), (Lines{"a", "b", "c"}));
    // The length 3 keeps the zero byte and the b; a string made from the literal alone would stop
    // after the a.
    EXPECT_EQ(lines_of(std::string("a\0b", 3)), (Lines{"a", "b"}));
    EXPECT_EQ(lines_of(" spaced \r"), (Lines{" spaced "}));
    EXPECT_EQ(lines_of("\r\n\n"), Lines{});
    EXPECT_EQ(lines_of(""), Lines{});
}

TEST(Script, CommandsByPrefixIgnoringCase)
{
    struct Case {
        const char *line;
        ScriptCommand command;
        const char *argument;
    } cases[] = {
        {"file:C:\\a", SCRIPT_FILE, "C:\\a"},
        {"FILE:C:\\App\\readme.txt", SCRIPT_FILE, "C:\\App\\readme.txt"},
        {"Dir:C:\\a", SCRIPT_DIR, "C:\\a"},
        {"dirW:C:\\a", SCRIPT_DIRW, "C:\\a"},
        {"KEY:HKCU\\x\\", SCRIPT_KEY, "HKCU\\x\\"},
        {"link:C:\\a.lnk", SCRIPT_LINK, "C:\\a.lnk"},
        {"file:", SCRIPT_FILE, ""},
        {"files:C:\\a", SCRIPT_NONE, ""},
        {" file:C:\\a", SCRIPT_NONE, ""},
        {"fil", SCRIPT_NONE, ""},
        {"; a comment", SCRIPT_NONE, ""},
    };
    for (const Case &c : cases) {
        const char *argument;
        size_t length;
        EXPECT_EQ(script_command(c.line, strlen(c.line), &argument, &length), c.command) << c.line;
        // Checked for unrecognised lines too: script_command has to set the pointer and a length
        // of 0 even with SCRIPT_NONE, since both start out unset here.
        EXPECT_EQ(std::string(argument, length), c.argument) << c.line;
    }
}

TEST(Script, OnlyPlainAbsoluteNamesBelowARootPass)
{
    const std::string long_part(250, 'x');
    // 3 + 250 + 1 + 5 characters. Splitting them over two parts keeps each below the 255 Windows
    // file systems allow for one, so only the total is at its limit.
    const std::string longest = "C:\\" + long_part + "\\yyyyy";  // 259 characters
    // An accepted name keeps its case and slashes as given but loses one closing backslash. That
    // one does not count towards the length: longest plus a backslash is 260 characters and
    // passes, longest plus a y is refused.
    struct Case {
        std::string argument;
        std::string accepted;  // "" refused
    } cases[] = {
        {"C:\\App\\readme.txt", "C:\\App\\readme.txt"},
        {"c:\\App", "c:\\App"},
        {"C:\\App\\", "C:\\App"},
        {"C:/App/x.txt", "C:/App/x.txt"},
        {"\\\\server\\share\\App", "\\\\server\\share\\App"},
        {"C:\\Program Files\\Twinfolds", "C:\\Program Files\\Twinfolds"},
        {"C:\\a\\.hidden", "C:\\a\\.hidden"},
        // relative names resolve against whatever the current directory is
        {"readme.txt", ""},
        {"App\\readme.txt", ""},
        {"\\App\\readme.txt", ""},
        {"C:App\\readme.txt", ""},
        {"  C:\\App", ""},
        // roots
        {"C:\\", ""},
        {"C:", ""},
        {"C:\\\\", ""},
        {"\\\\server\\share", ""},
        {"\\\\server\\share\\", ""},
        {"\\\\server", ""},
        {"\\\\App\\..\\x", ""},
        {"\\\\server\\.\\x", ""},
        {"\\\\.\\share\\x", ""},
        {"\\\\server \\share\\x", ""},
        // wildcards and characters no name holds
        {"C:\\App\\*.txt", ""},
        {"C:\\App\\?.txt", ""},
        {"\\\\?\\C:\\App", ""},
        {"C:\\App\\a\"b", ""},
        {"C:\\App\\a|b", ""},
        {"C:\\App\\a<b>", ""},
        {"C:\\App\\readme.txt:stream", ""},
        // parts the system would read differently
        {"C:\\App\\..\\Windows", ""},
        {"C:\\App\\.", ""},
        {"C:\\App\\.\\x", ""},
        {"C:\\App\\..", ""},
        {"C:\\App\\...", ""},
        {"C:\\App\\x.", ""},
        {"C:\\App\\x \\y", ""},
        {"C:\\App\\\\x", ""},
        {"C:\\App\\\\", ""},
        // length: 259 characters fit the buffer, 260 are skipped rather than cut
        {longest, longest},
        {longest + "y", ""},
        {longest + "\\", longest},
        {"", ""},
    };
    // The cases at the length limit mean something only if longest is exactly at it, so a wrong
    // sum stops the test here.
    ASSERT_EQ(longest.size(), 259u);
    for (const Case &c : cases)
        EXPECT_EQ(accepted(c.argument), c.accepted) << c.argument;
}

TEST(Script, KeyPathsNeedAKeyBetweenRootAndValue)
{
    // The first backslash ends the root, the last one starts the value, and the key is what lies
    // between. In HKCU\Software both are the same backslash, which leaves no key; a closing
    // backslash leaves the value empty.
    struct Case {
        const char *argument;
        bool accepted;
        const char *root, *key, *value;
    } cases[] = {
        {"HKCU\\Software\\Example\\Settings\\Size", true, "HKCU", "Software\\Example\\Settings", "Size"},
        {"HKCU\\Software\\Example\\", true, "HKCU", "Software\\Example", ""},
        {"HKEY_LOCAL_MACHINE\\Software\\App Paths\\Twinfolds.exe\\", true, "HKEY_LOCAL_MACHINE",
         "Software\\App Paths\\Twinfolds.exe", ""},
        {"HKCU\\Software\\x\\Value with spaces", true, "HKCU", "Software\\x", "Value with spaces"},
        {"HKCU\\Software", false, "", "", ""},
        {"HKCU\\", false, "", "", ""},
        {"HKCU\\\\", false, "", "", ""},
        {"HKCU\\\\Value", false, "", "", ""},
        {"HKCU\\\\Software\\", false, "", "", ""},
        {"HKCU\\Software\\\\Example\\", false, "", "", ""},
        {"HKCU\\Software\\\\", false, "", "", ""},
        {"HKCU", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const Case &c : cases) {
        ScriptKeyPath path;
        ASSERT_EQ(script_key_accept(c.argument, strlen(c.argument), &path), c.accepted) << c.argument;
        if (!c.accepted)
            continue;
        EXPECT_STREQ(path.root, c.root) << c.argument;
        EXPECT_STREQ(path.key, c.key) << c.argument;
        EXPECT_STREQ(path.value, c.value) << c.argument;
    }
    // 14 + 250 + 1 = 265 characters with a key of 259. The path is well formed, so it is refused
    // for its length alone, not cut.
    std::string long_path = "HKCU\\Software\\" + std::string(250, 'k') + "\\";
    ScriptKeyPath path;
    EXPECT_FALSE(script_key_accept(long_path.data(), long_path.size(), &path));
}

TEST(Script, DeferralMatchesWholePartsIgnoringCase)
{
    const char own[] = "C:\\Program Files\\Twinfolds\\Uninstall.exe";
    // A name is deferred when it is own itself or a directory above it, with or without a closing
    // backslash. A shared beginning is not enough: C:\Program Files\Twin starts own too, but ends
    // inside a part.
    struct Case {
        const char *name;
        bool deferred;
    } cases[] = {
        {"C:\\Program Files\\Twinfolds\\Uninstall.exe", true},
        {"c:\\program files\\TWINFOLDS\\uninstall.EXE", true},
        {"C:\\Program Files\\Twinfolds", true},
        {"C:\\Program Files\\Twinfolds\\", true},
        {"C:\\Program Files", true},
        {"C:\\Program Files\\Twin", false},
        {"C:\\Program Files\\Twinfolds\\Uninstall", false},
        {"C:\\Program Files\\Twinfolds\\Uninstall.exe.bak", false},
        {"C:\\Program Files\\Twinfolds2", false},
        {"C:\\Program Files\\Twinfolds\\Twinfolds.exe", false},
        {"", false},
        {"\\", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(script_is_deferred(own, c.name), c.deferred) << c.name;
}

// Random texts of commands, separators and odd bytes: every line stays inside the text, and
// every accepted name or key path meets the rules on its own.
TEST(Script, RandomTextsKeepTheInvariants)
{
    // One such piece already exceeds the 259 characters of a name. It is a named string because
    // pieces keeps only the pointer from c_str.
    const std::string long_piece(300, 'x');
    const char *pieces[] = {"file:", "DIR:", "dirw:", "key:", "link:", "C:", "\\", "/", "\\\\",
                            "..", ".", " ", "*", "?", "HKCU", "a", "Program Files", "\r\n",
                            "\n", "\t", ":", "\"", long_piece.c_str()};
    // The fixed seed and plain remainders, in place of a library distribution whose results differ
    // between implementations, give the same texts on every run, so a failing round can be
    // repeated.
    std::mt19937 random(15);
    for (int round = 0; round < 3000; round++) {
        std::string text;
        int count = static_cast<int>(random() % 24);
        for (int i = 0; i < count; i++) {
            // About one piece in eight is a single byte of any value, zero and those from 128 up
            // included.
            if (random() % 8 == 0)
                text += static_cast<char>(random() % 256);
            else
                text += pieces[random() % (sizeof pieces / sizeof *pieces)];
        }
        size_t position = 0;
        const char *line;
        size_t length;
        while (script_next_line(text.data(), text.size(), &position, &line, &length)) {
            ASSERT_GE(line, text.data());
            ASSERT_LE(line + length, text.data() + text.size());
            ASSERT_GT(length, 0u);
            // The cast matters where char is signed: bytes from 128 up would be negative there and
            // fail the comparison.
            for (size_t i = 0; i < length; i++)
                ASSERT_GE(static_cast<unsigned char>(line[i]), 32);
            const char *argument;
            size_t argument_length;
            ScriptCommand command = script_command(line, length, &argument, &argument_length);
            ASSERT_LE(argument + argument_length, line + length);
            char name[SCRIPT_NAME_SIZE];
            // Key lines are left out because their argument is a registry path, to which the rules
            // for file names do not apply.
            if (command != SCRIPT_KEY && script_name_accept(argument, argument_length, name)) {
                std::string accepted_name = name;
                ASSERT_LT(accepted_name.size(), static_cast<size_t>(SCRIPT_NAME_SIZE));
                ASSERT_EQ(accepted_name.find_first_of("*?\"<>|"), std::string::npos) << name;
                // One search covers the parts ".", ".." and any name ending in a dot, as long as a
                // backslash follows; the check of the last character covers the final part.
                ASSERT_EQ(accepted_name.find(".\\"), std::string::npos) << name;
                ASSERT_NE(accepted_name.back(), '.') << name;
                ASSERT_NE(accepted_name.back(), '\\') << name;
            }
            ScriptKeyPath path;
            // Tried on the argument whatever the command was, so file names and odd texts reach
            // the key parser too. What it accepts must have a key without empty parts.
            if (script_key_accept(argument, argument_length, &path)) {
                ASSERT_NE(path.key[0], 0);
                ASSERT_NE(path.key[0], '\\');
                ASSERT_EQ(std::string(path.key).find("\\\\"), std::string::npos);
            }
        }
    }
}
