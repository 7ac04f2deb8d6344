// Error tables, the shared error block, token expansion and the messages file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolkit/base/error.h"
#include "toolkit/base/messages.h"

namespace {

std::string expanded(const char *text, size_t capacity = 252)
{
    char buffer[512];
    strcpy(buffer, text);
    messages_expand(buffer, capacity);
    return buffer;
}

void load(const char *data)
{
    ASSERT_EQ(messages_load_data(data, strlen(data)), nullptr);
}

}  // namespace

TEST(Messages, BuiltInFileIsLoaded)
{
    EXPECT_STREQ(messages_lookup("EEMPTY"), "Primary directory is empty");
    EXPECT_STREQ(messages_lookup("ECANCEL"), "Cancelled!");
    EXPECT_STREQ(messages_lookup("ETEMPX"), "Bad template tag %d.");
    EXPECT_STREQ(messages_lookup("ABOUT"), "About Twinfolds");
    EXPECT_STREQ(messages_lookup("NAME"), "Twinfolds");
    // Lookup is exact and case-sensitive; unknown tokens give themselves.
    EXPECT_STREQ(messages_lookup("eempty"), "eempty");
}

TEST(Messages, ExpansionRules)
{
    load("TXA:alpha\nTXNEST:<{TXA}>\n");
    struct Case {
        const char *text;
        size_t capacity;
        const char *expected;
    } cases[] = {
        {"x{TXA}y", 252, "xalphay"},
        {"{TXNEST}", 252, "<alpha>"},                  // replacements are expanded in turn
        {"{{TXA}", 252, "{TXA}"},                      // a doubled brace is a literal brace
        {"{NOSUCHTOKEN}!", 252, "NOSUCHTOKEN!"},       // no record: the bare name
        {"open {TXA", 252, "open {TXA"},               // no closing brace
        {"{ABCDEFGHIJKLMNOPQRSTUVWXYZ01234}", 252, "{ABCDEFGHIJKLMNOPQRSTUVWXYZ01234}"},
        {"{ABCDEFGHIJKLMNOPQRSTUVWXYZ0123}", 252, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
        {"ab{", 252, "ab{"},
        // "x{TXA}" becomes "xalpha": 6 characters, which needs a capacity of 7.
        {"x{TXA}", 7, "xalpha"},
        {"x{TXA}", 6, "x{TXA}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expanded(c.text, c.capacity), c.expected) << c.text << " @" << c.capacity;
}

TEST(Messages, FileFormatFilterAndRecords)
{
    load("// comment line\r\n"
         "\r\n"
         "TFA:one: with colon\r\n"
         "TFC:not // a comment\n"
         "TFD: last");
    EXPECT_STREQ(messages_lookup("TFA"), "one: with colon");
    EXPECT_STREQ(messages_lookup("TFC"), "not // a comment");
    EXPECT_STREQ(messages_lookup("TFD"), " last");        // last line without a line end
    EXPECT_STREQ(messages_lookup("// comment line"), "// comment line");

    // A tab ends the text; what follows it on the line starts the next token.
    load("TFB:tabbed\ttail\r\nTFJ:next\n");
    EXPECT_STREQ(messages_lookup("TFB"), "tabbed");
    EXPECT_STREQ(messages_lookup("tail\rTFJ"), "next");  // the LF of CR LF is dropped

    // A last line with a token and a colon but no text is dropped; so is one without ":".
    load("TFE:kept\nTFF:");
    EXPECT_STREQ(messages_lookup("TFE"), "kept");
    EXPECT_STREQ(messages_lookup("TFF"), "TFF");
    load("TFG:kept too\nTFH");
    EXPECT_STREQ(messages_lookup("TFG"), "kept too");
    EXPECT_STREQ(messages_lookup("TFH"), "TFH");

    // A line that starts with ":" does not hide the records after it.
    load(":no token\nTFK:after the empty token\n");
    EXPECT_STREQ(messages_lookup("TFK"), "after the empty token");

    // The first definition loaded wins; later loads still append after the end marker.
    load("TFA:second\nTFI:after\n");
    EXPECT_STREQ(messages_lookup("TFA"), "one: with colon");
    EXPECT_STREQ(messages_lookup("TFI"), "after");
}

TEST(Messages, CyclicMessagesDoNotHang)
{
    load("TCYC:{TCYC}\n");
    std::string out = expanded("{TCYC}");
    EXPECT_EQ(out, "{TCYC}");
}

TEST(Messages, FormatExpandsBeforeAndAfter)
{
    load("TMF:<%s>\n");
    char buffer[16];
    ASSERT_EQ(messages_format(buffer, sizeof buffer, "{TMF}", "{NAME}"), nullptr);
    EXPECT_STREQ(buffer, "<Twinfolds>");
    ASSERT_EQ(messages_format(buffer, 6, "%s", "abcdefgh"), nullptr);
    EXPECT_STREQ(buffer, "abcde");
    // A text cut short keeps no part of a character (UTF-8): "ab", not "ab" and two bytes.
    ASSERT_EQ(messages_format(buffer, 5, "%s", "ab\xE6\x97\xA5\xE6\x9C\xAC"), nullptr);
    EXPECT_STREQ(buffer, "ab");
    std::string big(1100, 'x');
    ErrorBlock *e = messages_format(buffer, sizeof buffer, big.c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 30);
    EXPECT_STREQ(e->text, "String too long (xzstrncpy)");
}

TEST(Errors, NumbersTablesAndFormatting)
{
    EXPECT_EQ(error_from_number(0), nullptr);

    ErrorBlock *e = error_from_format(0, "plain %d", 5);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 0);
    EXPECT_STREQ(e->text, "plain 5");

    e = error_from_number(21);
    EXPECT_EQ(e->number, 21);
    EXPECT_STREQ(e->text, "Bad template tag %d.");
    e = error_from_number_args(21, 7);
    EXPECT_STREQ(e->text, "Bad template tag 7.");

    e = error_from_number(9999);
    EXPECT_EQ(e->number, 9999);
    EXPECT_STREQ(e->text, "Error not found.");
    e = error_from_number(9);  // a toolkit token with no line in the file
    EXPECT_STREQ(e->text, "ESVDG");

    // Tokens that come in through arguments are expanded too.
    e = error_from_format(0, "[%s]", "{ECANCEL}");
    EXPECT_STREQ(e->text, "[Cancelled!]");
    // An argument may be the shared block's own text.
    e = error_from_format(3, "again: %s", e->text);
    EXPECT_STREQ(e->text, "again: [Cancelled!]");
}

TEST(Errors, LaterTablesHideEarlierRows)
{
    static const ErrorTableRow table[] = {{2, "hidden memory text"}, {0x4242, "{EEMPTY}"}, {0, nullptr}};
    static ErrorTableLink link;
    EXPECT_STREQ(error_lookup(2), "{EME}");
    error_table_register(table, &link);
    EXPECT_STREQ(error_lookup(2), "hidden memory text");
    EXPECT_STREQ(error_from_number(0x4242)->text, "Primary directory is empty");
    EXPECT_STREQ(error_lookup(3), "{ERD}");  // rows the new table lacks come from older ones
    // Undo for the other tests: relink the chain without the test table.
    static ErrorTableLink toolkit;
    error_tables_reset();
    error_table_register(error_toolkit_table(), &toolkit);
}

TEST(Errors, LongTextsAreCutAt251)
{
    std::string arg(400, 'a');
    ErrorBlock *e = error_from_format(0, "%s", arg.c_str());
    EXPECT_EQ(strlen(e->text), 251u);
    e = error_from_number_args(21, 123456789);
    EXPECT_STREQ(e->text, "Bad template tag 123456789.");
}
