// The text a drop on a directory field gives it: the path alone, after the field's list with
// Shift, cut to its folder with Ctrl, and refused when the field could not hold it.
#include <gtest/gtest.h>

#include <string>

#include "app/main_window.h"
#include "app/settings.h"

TEST(DropText, ShiftAppendsAndCtrlTakesTheFolder)
{
    struct Case {
        const char *current, *dropped;
        bool ctrl, shift;
        const char *text;
    } cases[] = {
        {"D:\\A", "D:\\B", false, true, "D:\\A|D:\\B"},
        {"D:\\A", "D:\\B", false, false, "D:\\B"},
        {"", "C:\\Data\\a.txt", true, false, "C:\\Data"},
        {"D:\\A", "C:\\Data\\a.txt", true, true, "D:\\A|C:\\Data"},
        {"", "C:\\a.txt", true, false, "C:\\"},  // a drive's root keeps its separator
        {"", "nodir", true, false, "nodir"},     // no separator: unchanged
    };
    for (const Case &c : cases) {
        char text[SETTINGS_PATH_SIZE] = "unchanged";
        EXPECT_EQ(main_window_drop_text(c.current, c.dropped, c.ctrl, c.shift, "Secondary", text,
                                        sizeof text),
                  nullptr)
            << c.dropped;
        EXPECT_STREQ(text, c.text) << c.dropped;
    }
}

TEST(DropText, ADropTheFieldCannotHoldIsRefused)
{
    std::string current(200, 'a');
    std::string dropped = "C:\\" + std::string(60, 'b');
    char text[SETTINGS_PATH_SIZE] = "unchanged";
    // 200 + 1 + 63 characters would not fit the 259 of the setting.
    ErrorBlock *e = main_window_drop_text(current.c_str(), dropped.c_str(), false, true,
                                          "Secondary", text, sizeof text);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 0);
    EXPECT_STREQ(e->text, "A directory field holds at most 259 characters: the Secondary list "
                          "would be longer.");
    EXPECT_STREQ(text, "unchanged");
    // Exactly 259 characters fit.
    std::string fits = "C:\\" + std::string(55, 'c');
    ASSERT_EQ(current.size() + 1 + fits.size(), 259u);
    EXPECT_EQ(main_window_drop_text(current.c_str(), fits.c_str(), false, true, "Secondary", text,
                                    sizeof text),
              nullptr);
    EXPECT_EQ(std::string(text), current + "|" + fits);
    // Characters, not bytes: a Greek path of 258 fits in about twice as many bytes; after a
    // letter and the "|" it would hold 260.
    std::string greek = "Z:\\";
    while (greek.size() < 3 + 2 * 255)
        greek += "\xCE\xB1";
    EXPECT_EQ(
        main_window_drop_text("", greek.c_str(), false, false, "Secondary", text, sizeof text),
        nullptr);
    EXPECT_EQ(std::string(text), greek);
    EXPECT_NE(main_window_drop_text("\xCE\xB1", greek.c_str(), false, true, "Secondary", text,
                                    sizeof text),
              nullptr);
}
