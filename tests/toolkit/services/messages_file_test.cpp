// Messages files read from a directory: a missing file is error 28, and files of any content
// (binary, without colons, with very long lines) load without harm to the store or the heap.
// Each test leaves the store holding the built-in messages again.
#include <gtest/gtest.h>

#include <windows.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "toolkit/base/error.h"
#include "toolkit/base/messages.h"
#include "toolkit/services/messages_load.h"

namespace {

class MessagesFile : public ::testing::Test {
protected:
    void TearDown() override
    {
        messages_reset();
        ASSERT_EQ(messages_load(nullptr, "Messages.txt"), nullptr);
    }

    void write(const std::string &name, const std::string &content)
    {
        tree_.file(name, content);
    }

    fixture::TempTree tree_{"tf_messages_"};
    const std::string dir_ = tree_.root();
};

TEST_F(MessagesFile, MissingFileIsErrorTwentyEight)
{
    // With messages loaded, the table's text; before any, a literal one.
    ErrorBlock *e = messages_load(dir_.c_str(), "none.txt");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_NOTFOUND);
    EXPECT_STREQ(e->text, "ENOTFOUND");
    EXPECT_STREQ(messages_lookup("EEMPTY"), "Primary directory is empty");

    messages_reset();
    e = messages_load(dir_.c_str(), "none.txt");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_NOTFOUND);
    EXPECT_STREQ(e->text, "Messages file not found.");
}

TEST_F(MessagesFile, FileIsAppendedToTheStore)
{
    write("good.txt", "// a comment\r\nTMFA:first file\r\nEEMPTY:not this one\r\n");
    ASSERT_EQ(messages_load(dir_.c_str(), "good.txt"), nullptr);
    EXPECT_STREQ(messages_lookup("TMFA"), "first file");
    EXPECT_STREQ(messages_lookup("EEMPTY"), "Primary directory is empty");
}

TEST_F(MessagesFile, MalformedFilesLoadWithoutHarm)
{
    std::string all_bytes;
    for (int round = 0; round < 16; round++) {
        for (int c = 0; c < 256; c++)
            all_bytes += static_cast<char>(c);
    }
    std::string long_token = "T" + std::string(100000, 'k');
    struct Case {
        const char *label;
        std::string content;
        std::string token;  // looked up after the load when not empty
        std::string text;
    };
    const Case cases[] = {
        {"empty", "", "", ""},
        {"only line ends", std::string(5000, '\n'), "", ""},
        {"only NULs", std::string(5000, '\0'), "", ""},
        {"all byte values", all_bytes, "", ""},
        {"no colons", "just some text\r\nand more\r\n", "", ""},
        {"only colons", std::string(3000, ':'), "", ""},
        // A NUL ends a text like a line end.
        {"NUL inside a text", std::string("TMFN:before\0after:next\n", 24), "TMFN", "before"},
        {"long text", "TMFL:" + std::string(200000, 'y') + "\r\n", "TMFL",
         std::string(200000, 'y')},
        {"long token", long_token + ":value\r\n", long_token, "value"},
        {"long line without a colon", std::string(300000, 'z'), "", ""},
        {"long comment", "//" + std::string(100000, 'c') + "\nTMFC:after\n", "TMFC", "after"},
    };
    write("later.txt", "TMFZ:later\r\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        messages_reset();
        ASSERT_EQ(messages_load(nullptr, "Messages.txt"), nullptr);
        write("bad.txt", c.content);
        ASSERT_EQ(messages_load(dir_.c_str(), "bad.txt"), nullptr);
        EXPECT_EQ(_heapchk(), _HEAPOK);
        // What was loaded before is untouched, what the file defines is found, and a file
        // loaded afterwards is appended as usual.
        EXPECT_STREQ(messages_lookup("EEMPTY"), "Primary directory is empty");
        if (!c.token.empty()) {
            EXPECT_EQ(std::string(messages_lookup(c.token.c_str())), c.text);
        }
        ASSERT_EQ(messages_load(dir_.c_str(), "later.txt"), nullptr);
        EXPECT_STREQ(messages_lookup("TMFZ"), "later");
        // A text too long for the buffer is left as a reference.
        if (c.text.size() > 251) {
            std::string reference = "{" + c.token + "}";
            char buffer[252];
            strcpy(buffer, reference.c_str());
            messages_expand(buffer, sizeof buffer);
            EXPECT_EQ(std::string(buffer), reference);
        }
        EXPECT_EQ(_heapchk(), _HEAPOK);
    }
}

TEST_F(MessagesFile, DirectoryInPlaceOfAFileIsNotFound)
{
    ASSERT_TRUE(CreateDirectoryA((dir_ + "\\sub").c_str(), nullptr));
    ErrorBlock *e = messages_load(dir_.c_str(), "sub");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 28);
    EXPECT_EQ(_heapchk(), _HEAPOK);
    EXPECT_STREQ(messages_lookup("EEMPTY"), "Primary directory is empty");
    EXPECT_STREQ(messages_lookup("sub"), "sub");
}

}  // namespace
