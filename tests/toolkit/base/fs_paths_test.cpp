// Names as text in UTF-8: their lengths as the system counts them, the working path's limit in
// characters of any script, partial copies' names of the destination's length, and names cut
// for an error's text only between characters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolkit/base/fs_paths.h"

namespace {

std::string times(const std::string &text, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; i++)
        out += text;
    return out;
}

TEST(FsPaths, NamesCountAsTheSystemCountsThem)
{
    const struct {
        std::string name;
        size_t characters;
        bool fits;  // as a working path
    } cases[] = {
        {"abc", 3, true},
        {"日本語.txt", 7, true},
        {"emoji 😀", 8, true},  // a character beyond the first 65536 takes two units
        {"e\u0301", 2, true},
        {"\xe9t\xe9", 3, true},  // not UTF-8: the code page's bytes, one a character
        {"C:\\" + times("Ω", 256), 259, true},
        {"C:\\" + times("Ω", 257), 260, false},
        {"C:\\" + times("漢", 256), 259, true},
        {"C:\\" + times("a", 257), 260, false},
        {"C:\\" + times("😀", 128), 259, true},
        {"C:\\" + times("😀", 129), 261, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fs_name_chars(c.name.c_str()), c.characters) << c.name;
        EXPECT_EQ(fs_path_fits(c.name.c_str()), c.fits) << c.name;
        EXPECT_EQ(fs_name_fits(c.name.c_str()) == nullptr, c.fits) << c.name;
    }
}

TEST(FsPaths, APartialNameHasTheLeafsCharacters)
{
    const struct {
        std::string destination;
        std::string partial;
    } cases[] = {
        {"C:\\Daten\\Ωμέγα.txt", "C:\\Daten\\~00000000"},
        {"C:\\日本\\日本語", "C:\\日本\\~00"},
        {"C:\\x\\😀", "C:\\x\\~0"},
    };
    for (const auto &c : cases) {
        char buffer[FS_PATH_SIZE];
        ASSERT_TRUE(fs_partial_name(buffer, sizeof buffer, c.destination.c_str(), 0)) << c.destination;
        EXPECT_EQ(buffer, c.partial);
        EXPECT_EQ(fs_name_chars(buffer), fs_name_chars(c.destination.c_str()));
    }
}

TEST(FsPaths, AShownNameIsCutBetweenCharacters)
{
    // 91 bytes of head fall inside a Greek letter of two bytes; 101 of tail inside a CJK one.
    const std::string name = "C:\\" + times("Ω", 100) + times("漢", 100);
    char shown[fs_shown_size(91, 101)];
    fs_shown_name(name.c_str(), 91, 101, shown);
    EXPECT_EQ(std::string(shown), "C:\\" + times("Ω", 44) + "..." + times("漢", 33));
    // The code page's bytes are characters of one byte each.
    const std::string bytes(300, '\x80');
    char shown_bytes[fs_shown_size(90, 100)];
    fs_shown_name(bytes.c_str(), 90, 100, shown_bytes);
    EXPECT_EQ(std::string(shown_bytes), std::string(90, '\x80') + "..." + std::string(100, '\x80'));
}

}  // namespace
