// File type tables: extensions, descriptions and types by extension, with the application's
// table and with a later table that overrides it.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/base/filetype.h"

namespace {

class FileTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        filetype_tables_reset();
        filetype_table_register(filetype_application_table, &application);
    }
    void TearDown() override { filetype_tables_reset(); }

    static std::string extension(int32_t type, int index, int *found)
    {
        char text[16] = "junk";
        filetype_extension(type, text, sizeof text, index, found);
        return text;
    }

    FileTypeTableLink application;
};

}  // namespace

TEST_F(FileTypes, ExtensionOfType)
{
    struct Case {
        int32_t type;
        int index;
        const char *expected;
        int found;
    } cases[] = {
        {0xFFF, 0, "txt", 1},
        {0xFFF, 1, "dat", 0},  // no second extension: the default row's, met after it
        {0xFFD, 0, "dat", 0},  // its row has no extension
        {0x123, 0, "dat", 0},
    };
    for (const Case &c : cases) {
        int found = -1;
        EXPECT_EQ(extension(c.type, c.index, &found), c.expected) << std::hex << c.type;
        EXPECT_EQ(found, c.found) << std::hex << c.type;
    }
    char text[8];
    filetype_extension_first(0xFFF, text, sizeof text);
    EXPECT_STREQ(text, "txt");
}

TEST_F(FileTypes, DescriptionOfType)
{
    const char *description = nullptr;
    filetype_description(0xFFF, &description);
    EXPECT_STREQ(description, "Text (*.txt)");
    filetype_description(0x123, &description);
    EXPECT_STREQ(description, "Data (*.dat)");

    char text[8];
    filetype_description_copy(0xFFF, text, sizeof text);
    EXPECT_STREQ(text, "Text (*");  // bounded by the caller's size

    filetype_tables_reset();
    filetype_description(0xFFF, &description);
    EXPECT_EQ(description, nullptr);
    filetype_description_copy(0xFFF, text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST_F(FileTypes, TypeOfExtension)
{
    struct Case {
        const char *extension;
        int32_t type;
        int32_t extensionless;
    } cases[] = {
        {"txt", 0xFFF, -1},  // found before the row without an extension
        {"TXT", 0xFFF, -1},
        {"dat", -2, 0xFFD},  // only the default row carries it
        {"doc", -1, 0xFFD},
        {nullptr, -1, 0xFFD},
    };
    for (const Case &c : cases) {
        const char *name = c.extension ? c.extension : "(none)";
        int32_t type = 0;
        int32_t extensionless = 0;
        filetype_from_extension(&type, &extensionless, c.extension);
        EXPECT_EQ(type, c.type) << name;
        EXPECT_EQ(extensionless, c.extensionless) << name;
        int32_t both = 0;
        filetype_of_extension(&both, c.extension);
        EXPECT_EQ(both, c.type != -1 ? c.type : c.extensionless) << name;
    }

    filetype_tables_reset();
    int32_t type = 0;
    filetype_of_extension(&type, "txt");
    EXPECT_EQ(type, -1);
}

TEST_F(FileTypes, LaterTableOverridesEarlierRows)
{
    static const FileTypeRow later[] = {
        {0xFFF, "text", "Plain text"},
        {0x123, "abc", "Alphabet"},
        {FILETYPE_END, nullptr, nullptr},
    };
    FileTypeTableLink link;
    filetype_table_register(later, &link);

    int found = 0;
    EXPECT_EQ(extension(0xFFF, 0, &found), "text");
    EXPECT_EQ(found, 1);
    EXPECT_EQ(extension(0xFFF, 1, &found), "txt");  // counting goes on into the older table
    EXPECT_EQ(found, 1);
    const char *description = nullptr;
    filetype_description(0xFFF, &description);
    EXPECT_STREQ(description, "Plain text");

    int32_t type = 0;
    filetype_of_extension(&type, "ABC");
    EXPECT_EQ(type, 0x123);
    filetype_of_extension(&type, "txt");  // the older table still answers what it alone has
    EXPECT_EQ(type, 0xFFF);
}
