// Painting of abx icons into memory bitmaps: a table of (validation string, state) against
// the sprites expected where the alignment puts them, borders and the focus rectangle, then
// texts, greyed texts, the background pass and the 255-character limit, checked on pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/desktop/canvas.h"
#include "toolkit/base/memory.h"
#include "toolkit/desktop/plot.h"
#include "toolkit/desktop/icon_paint.h"
#include "toolkit/base/validation.h"

// The result's data and length are passed on together in SetUpTestSuite, so a zero byte inside the
// string does not cut it short.
std::string program_sprite_file(void);

namespace {

// Red, green and blue all differ, so a mix-up of the byte order shows: swapped, this would read
// 0x996633. A pixel still holding this value counts as unpainted.
const uint32_t BACKGROUND = 0x336699;
// Right and bottom are exclusive: the centre is 45, 30 and the last pixel inside is 89, 59. The
// expected positions below are worked out from these numbers.
const RECT ICON = {0, 0, 90, 60};

// The sprite area is static and loaded once for the whole suite. The tests only look sprites up in
// it, so they can run in any order.
struct PaintTest : ::testing::Test {
    static SpriteArea *area;
    static void SetUpTestSuite()
    {
        std::string file = program_sprite_file();
        // The block must exist before its header is written through the pointer. The 256 in the
        // header repeats the size asked for here, so the two change together.
        EXPECT_EQ(mem_block_alloc(&area, 256), nullptr);
        *area = {256, 0, 16, 16};
        // The call gets the address of the pointer and may move the area, so sprites are looked up
        // after it, not before.
        EXPECT_EQ(sprite_area_append(&area, file.data(), static_cast<long>(file.size())), nullptr);
    }
    static void TearDownTestSuite() { mem_block_free(&area); }

    HFONT font() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
    SIZE size_of(const char *name)
    {
        // Both start at 0, so a size that is never filled in comes back as 0, which the ASSERT_GT
        // checks in the sprite test catch.
        int w = 0, h = 0;
        sprite_size(sprite_find(area, name), &w, &h, nullptr);
        return {w, h};
    }
};
SpriteArea *PaintTest::area;

// Where a sprite is expected: its name, its top left corner, greyed or not.
struct Placed {
    const char *name;
    int x, y;
    bool greyed;
};

// Compares two canvases; the first differing pixel is reported.
::testing::AssertionResult same(Canvas &got, Canvas &want)
{
    // The loops run over the size of got, so want must be at least as large; the tests make both
    // alike.
    for (int y = 0; y < got.height; y++)
        for (int x = 0; x < got.width; x++)
            if (got.at(x, y) != want.at(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex
                                                     << got.at(x, y) << " not " << want.at(x, y);
    return ::testing::AssertionSuccess();
}

TEST_F(PaintTest, SpritesAppearWhereTheStringAndStateSay)
{
    // Two sprites under opposite conditions: pgright when selected or pressed, gright when
    // neither. Exactly one of them is drawn in any state, which the first five rows check.
    const char *button = "\\V\\C\\K1\\OS+P\\apgright\\O!S-!P\\agright";
    SIZE g = size_of("gright"), d = size_of("discdir");
    // With a width of 0 the rows that place one sprite beside another would put both at the same
    // spot and prove little.
    ASSERT_GT(g.cx, 0);
    ASSERT_GT(d.cx, 0);
    // The halves are whole-number divisions, so odd sizes round: a sprite 17 wide starts at 45 - 8
    // = 37.
    int cx = 45, cy = 30;
    struct Case {
        const char *string;
        uint32_t state;
        std::vector<Placed> expected;
    } cases[] = {
        {button, 0, {{"gright", cx - g.cx / 2, cy - g.cy / 2, false}}},
        {button, ICON_PRESSED, {{"pgright", cx - g.cx / 2, cy - g.cy / 2, false}}},
        {button, ICON_SELECTED, {{"pgright", cx - g.cx / 2, cy - g.cy / 2, false}}},
        {button, ICON_DISABLED, {{"gright", cx - g.cx / 2, cy - g.cy / 2, true}}},
        {button, ICON_DISABLED | ICON_PRESSED, {{"pgright", cx - g.cx / 2, cy - g.cy / 2, true}}},
        {"\\C\\T\\adiscdir", 0, {{"discdir", cx - d.cx / 2, 0, false}}},
        {"\\C\\V\\adiscdir\\adiscdir", 0, {{"discdir", cx - d.cx / 2, cy - d.cy / 2, false}}},
        {"\\L\\T\\adiscdir\\agright", 0, {{"discdir", 0, 0, false}, {"gright", d.cx, 0, false}}},
        {"\\R\\B\\adiscdir\\agright", 0,
         {{"discdir", 90 - d.cx, 60 - d.cy, false}, {"gright", 90 - d.cx - g.cx, 60 - g.cy, false}}},
        {"\\t10\\anosuch\\agright", 0, {{"gright", 10, 0, false}}},
        {"\\O0\\agright\\O1\\ainfo", 0, {{"info", 0, 0, false}}},
        // "G" in the condition: the string draws its own look, the sprite is not greyed.
        {"\\OG\\agright", ICON_DISABLED, {{"gright", 0, 0, false}}},
        {"\\O!G\\agright", ICON_DISABLED, {}},
    };
    for (const Case &c : cases) {
        Canvas got(90, 60, BACKGROUND), want(90, 60, BACKGROUND);
        // The result is 1 even in the last row, where the condition fails and nothing is painted.
        EXPECT_EQ(icon_paint_draw(c.string, got.dc, font(), &ICON, c.state, area), 1);
        // The sprites go into want in list order, so where two overlap the later one lies on top.
        for (const Placed &p : c.expected)
            EXPECT_EQ(plot_sprite(sprite_find(area, p.name), want.dc, p.x, p.y, p.greyed), nullptr);
        EXPECT_TRUE(same(got, want)) << c.string << " state " << c.state;
    }
}

TEST_F(PaintTest, IconResourcesDrawAtTheirSizeWhereverTheConditionStands)
{
    struct Drawn {
        int size, x, y;
    };
    struct Case {
        const char *string;
        std::vector<Drawn> expected;
    } cases[] = {
        {"\\C\\V\\I!Twinfolds", {{32, 45 - 16, 30 - 16}}},
        {"\\R\\B\\O0\\i!Twinfolds", {{16, 90 - 16, 60 - 16}}},
        {"\\L\\T\\i!Twinfolds\\I!Twinfolds", {{16, 0, 0}, {32, 16, 0}}},
        {"\\Inosuchicon\\i!Twinfolds", {{16, 0, 0}}},
    };
    for (const Case &c : cases) {
        Canvas got(90, 60, BACKGROUND), want(90, 60, BACKGROUND);
        icon_paint_draw(c.string, got.dc, font(), &ICON, 0, area);
        int area_drawn = 0;
        for (const Drawn &d : c.expected) {
            // LR_SHARED leaves the handle with the system, so it is not destroyed here and each
            // pass may ask for it again.
            HANDLE icon = LoadImageA(GetModuleHandleA(nullptr), "!Twinfolds", IMAGE_ICON, d.size,
                                     d.size, LR_SHARED);
            ASSERT_NE(icon, nullptr);
            DrawIconEx(want.dc, d.x, d.y, static_cast<HICON>(icon), d.size, d.size, 0, nullptr, DI_NORMAL);
            area_drawn += d.size * d.size;
        }
        EXPECT_TRUE(same(got, want)) << c.string;
        int painted = 0;
        for (int y = 0; y < 60; y++)
            for (int x = 0; x < 90; x++)
                painted += got.at(x, y) != BACKGROUND;
        // Two blank canvases would also compare equal, so this demands real paint. Icons have
        // transparent parts, hence a third: for 16 and 32 together, more than 1280 / 3 = 426
        // pixels.
        EXPECT_GT(painted, area_drawn / 3) << c.string;
    }
}

TEST_F(PaintTest, ABorderShrinksTheRectangleThatAlignmentAndTheFocusRectangleUse)
{
    Canvas got(90, 60, BACKGROUND), want(90, 60, BACKGROUND);
    icon_paint_draw("\\E3\\C\\V\\agright", got.dc, font(), &ICON, ICON_FOCUSED, area);
    RECT inner = ICON;
    // BF_ADJUST makes DrawEdge move the sides of inner in by the edge it has drawn, giving 2, 2,
    // 88, 58. The sprite position and the focus rectangle below are taken from that result.
    DrawEdge(want.dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    EXPECT_EQ(inner.left, 2);
    SIZE g = size_of("gright");
    int x = (inner.left + inner.right) / 2 - g.cx / 2, y = (inner.top + inner.bottom) / 2 - g.cy / 2;
    EXPECT_EQ(plot_sprite(sprite_find(area, "gright"), want.dc, x, y, false), nullptr);
    // DrawFocusRect inverts what is already there, so it has to come after the edge and the
    // sprite; a second call would wipe it out again.
    DrawFocusRect(want.dc, &inner);
    EXPECT_TRUE(same(got, want));
    // Border 4: a one-pixel outline in the text colour, the rectangle unchanged.
    Canvas outline(90, 60, BACKGROUND);
    icon_paint_draw("\\g0x0000FF01\\E4", outline.dc, font(), &ICON, 0, area);
    // In the colour word 0x0000FF01 red is the second lowest byte; in a canvas pixel it is the
    // highest, hence 0xFF0000.
    EXPECT_EQ(outline.at(0, 0), 0xFF0000u);
    EXPECT_EQ(outline.at(89, 59), 0xFF0000u);
    EXPECT_EQ(outline.at(45, 0), 0xFF0000u);
    // One pixel in from the corner nothing has changed, so the line is one pixel thick and the
    // inside is not filled.
    EXPECT_EQ(outline.at(1, 1), BACKGROUND);
}

// A system colour (0x00BBGGRR) as a canvas pixel (0x00RRGGBB).
uint32_t swap(COLORREF c)
{
    // Exchanges the lowest and the third byte and drops the top one: 0x00112233 becomes
    // 0x00332211. Applied twice it gives the colour back.
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// The bounding box of the pixels of one colour.
struct Box {
    // The box starts inside out, so the first pixel found sets all four sides. Right and bottom
    // are inclusive. With no pixel found count stays 0 and the sides mean nothing, so check count
    // first.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, count = 0;
};
Box box_of(Canvas &c, uint32_t colour)
{
    Box b;
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++)
            if (c.at(x, y) == colour) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
                b.count++;
            }
    return b;
}

TEST_F(PaintTest, TextsAlignAndGreyAsTheStringSays)
{
    // White background from the background pass, black text right-aligned and centred.
    const char *field = "\\V\\R\\g0x01\\k0xFFFFFF01\\F\\sHello";
    Canvas c(90, 60, BACKGROUND);
    EXPECT_EQ(icon_paint_draw_background(field, c.dc, &ICON, 0), 1);
    // 5400 pixels is the whole icon. This pass has to run before the text, which it would
    // otherwise paint over.
    EXPECT_EQ(box_of(c, 0xFFFFFF).count, 90 * 60);
    icon_paint_draw(field, c.dc, font(), &ICON, 0, area);
    Box text = box_of(c, 0x000000);
    // Only exactly black pixels are counted, not smoothed edges, so the limits below leave a few
    // pixels of room.
    ASSERT_GT(text.count, 10);
    EXPECT_GE(text.right, 85);
    EXPECT_GT(text.left, 45);
    EXPECT_NEAR((text.top + text.bottom) / 2, 30, 3);

    // A caption on the bottom edge, centred.
    Canvas caption(90, 60, 0xFFFFFF);
    icon_paint_draw("\\C\\B\\sPrimary", caption.dc, font(), &ICON, 0, area);
    // The string has no \g, so the text is expected in the menu text colour, which GetSysColor
    // gives in the other byte order.
    Box p = box_of(caption, swap(GetSysColor(COLOR_MENUTEXT)));
    ASSERT_GT(p.count, 10);
    EXPECT_LE(p.bottom, 59);
    EXPECT_GE(p.bottom, 50);
    EXPECT_NEAR((p.left + p.right) / 2, 45, 3);

    // Disabled: an embossed copy in two system colours; with "G" the string's own colour.
    COLORREF grey = GetSysColor(COLOR_GRAYTEXT) & 0xFFFFFF, light = GetSysColor(COLOR_BTNHIGHLIGHT) & 0xFFFFFF;
    Canvas off(90, 60, BACKGROUND);
    icon_paint_draw("\\sOff", off.dc, font(), &ICON, ICON_DISABLED, area);
    EXPECT_GT(box_of(off, swap(grey)).count, 5);
    EXPECT_GT(box_of(off, swap(light)).count, 5);
    Canvas own(90, 60, BACKGROUND);
    icon_paint_draw("\\OG\\g0x0000FF01\\sOff", own.dc, font(), &ICON, ICON_DISABLED, area);
    EXPECT_GT(box_of(own, 0xFF0000).count, 5);
    // No highlight pixel at all: the embossed copy must be missing, not merely covered by the red
    // text.
    EXPECT_EQ(box_of(own, swap(light)).count, 0);

    // A colour word outside the table is none: the text keeps its colour.
    Canvas none(90, 60, 0xFFFFFF);
    icon_paint_draw("\\g0x2E\\sText", none.dc, font(), &ICON, 0, area);
    EXPECT_GT(box_of(none, swap(GetSysColor(COLOR_MENUTEXT))).count, 5);

    // Right-aligned, a text wider than the icon loses its start, not its end.
    Canvas path(90, 20, 0xFFFFFF);
    RECT narrow = {0, 0, 90, 20};
    // The path's backslashes are doubled once more for the icon string, where a single one before
    // the a would start a sprite command.
    icon_paint_draw("\\R\\g0x01\\sC:\\\\a\\\\very\\\\long\\\\path\\\\to\\\\the\\\\leaf.txt", path.dc, font(),
              &narrow, 0, area);
    Box leaf = box_of(path, 0x000000);
    EXPECT_EQ(leaf.left, 0);
    EXPECT_GE(leaf.right, 85);
}

TEST_F(PaintTest, TheBackgroundPassFillsOnlyWhatItsCommandsSay)
{
    // The result tells whether a fill was carried out, corner what it left at 0, 0. Both a colour
    // and \F must be in force; in the \OS rows the colour depends on the selection, while \O1 lets
    // \F through in either state.
    struct Case {
        const char *string;
        uint32_t state;
        int result;
        uint32_t corner;
    } cases[] = {
        {"\\k0xFFFFFF01\\F", 0, 1, 0xFFFFFF},
        {"\\k0x0000000A\\F", 0, 1, 0x004499},   // desktop colour 8
        {"\\k0xFF\\F", 0, 1, BACKGROUND},        // 255: nothing painted, yet done
        {"\\F", 0, 0, BACKGROUND},
        {"\\k0xFFFFFF01", 0, 0, BACKGROUND},
        {"\\OS\\k0xFFFFFF01\\O1\\F", 0, 0, BACKGROUND},
        {"\\OS\\k0xFFFFFF01\\O1\\F", ICON_SELECTED, 1, 0xFFFFFF},
    };
    for (const Case &c : cases) {
        Canvas canvas(90, 60, BACKGROUND);
        EXPECT_EQ(icon_paint_draw_background(c.string, canvas.dc, &ICON, c.state), c.result) << c.string;
        EXPECT_EQ(canvas.at(0, 0), c.corner) << c.string;
    }
}

TEST_F(PaintTest, OnlyTheFirst255CharactersArePainted)
{
    // \agright has 8 characters. After 240 it ends at 248 and is drawn; after 250 it would end at
    // 258, so the limit leaves only \agri and nothing may appear.
    for (size_t lead : {240u, 250u}) {
        std::string string = "\\L";
        // Two characters are added to two, so an even lead is met exactly and the resize cuts
        // nothing. An odd lead would leave a lone backslash in front of the sprite command.
        while (string.size() < lead)
            string += "\\x";
        string.resize(lead);
        string += "\\agright";
        Canvas got(90, 60, BACKGROUND), want(90, 60, BACKGROUND);
        icon_paint_draw(string.c_str(), got.dc, font(), &ICON, 0, area);
        if (lead + 8 <= 255) {
            EXPECT_EQ(plot_sprite(sprite_find(area, "gright"), want.dc, 0, 0, false), nullptr);
        }
        EXPECT_TRUE(same(got, want)) << lead;
    }
}

}  // namespace
