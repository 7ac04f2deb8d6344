// Filling the task sprite area: from the program's resource, from a file in a directory, and
// the errors of a missing or damaged file, which leave the area as it was.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "toolkit/base/sprite_writer.h"
#include "toolkit/base/sprite.h"
#include "toolkit/services/sprite_task.h"

namespace {

TEST(SpriteLoad, TheTaskAreaFillsFromTheResourceOrADirectory)
{
    if (!sprite_area_task())
        ASSERT_EQ(sprite_area_create(), nullptr);
    int count = sprite_area_task()->count;
    ASSERT_EQ(sprite_load_all(nullptr, "Sprites.spr"), nullptr);
    EXPECT_EQ(sprite_area_task()->count, count + 6);
    EXPECT_NE(sprite_find(sprite_area_task(), "scrapdir"), nullptr);
    // No such resource: nothing to add, and no error.
    ASSERT_EQ(sprite_load_all(nullptr, "Other.spr"), nullptr);
    EXPECT_EQ(sprite_area_task()->count, count + 6);

    std::string dir = fixture::unique_path("sprites");
    CreateDirectoryA(dir.c_str(), nullptr);
    fixture::write_file(dir + "\\Sprites.spr",
                        spritefix::sprite_file({spritefix::filled("fromfile", 8, 3, 2, 7)}));
    ASSERT_EQ(sprite_load_all(dir.c_str(), "Sprites.spr"), nullptr);
    EXPECT_EQ(sprite_area_task()->count, count + 7);
    EXPECT_NE(sprite_find(sprite_area_task(), "FromFile"), nullptr);

    ErrorBlock *e = sprite_load_all(dir.c_str(), "Missing.spr");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 28);
    fixture::write_file(dir + "\\Damaged.spr", std::string("\x01\0\0\0\x10\0\0\0\x40\0\0\0", 12));
    e = sprite_load_all(dir.c_str(), "Damaged.spr");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->text, "Sprite file damaged: its header does not fit the file");
    EXPECT_EQ(sprite_area_task()->count, count + 7);
    fixture::remove_tree(dir);
}

}  // namespace
