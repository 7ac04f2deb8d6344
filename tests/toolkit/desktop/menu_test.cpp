// Menus: selection paths from real menu use through the keyboard, positions corrected by
// skip masks, entries whose parent is missing, attaching, and menus that outlive the window
// they were attached to and are destroyed once.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "toolkit/desktop/event.h"
#include "toolkit/desktop/pointer.h"
#include "toolkit/desktop/menu.h"
#include "toolkit/desktop/desk.h"
#include "toolkit/desktop/window.h"

namespace {

std::vector<std::vector<int32_t>> popups, selections;
bool marker_seen;

// A selection path up to and with its closing -1.
std::vector<int32_t> path_of(const int32_t *path)
{
    std::vector<int32_t> v;
    for (int i = 0; i < MENU_PATH_LENGTH && (v.empty() || v.back() != -1); i++)
        v.push_back(path[i]);
    return v;
}

ErrorBlock *on_select(const int32_t *path, HWND)
{
    selections.push_back(path_of(path));
    return nullptr;
}

ErrorBlock *on_popup(const int32_t *path, HMENU, HWND)
{
    // A popup path ends with -1, -1: keep both.
    std::vector<int32_t> v;
    int i = 0;
    while (path[i] != -1)
        v.push_back(path[i++]);
    v.push_back(-1);
    v.push_back(path[i + 1]);
    popups.push_back(v);
    return nullptr;
}

ErrorBlock *on_key(void *, void *, int, int32_t *key)
{
    if (*key == (KEY_VIRTUAL | desk::MARKER_KEY))
        marker_seen = true;
    return nullptr;
}

MenuEntry table[] = {
    {1, "TestMenu", nullptr, 0, 0, 0, on_select, on_popup},
    {2, nullptr, nullptr, 0, 1, 0, nullptr, nullptr},   // File
    {3, nullptr, nullptr, 0, 1, 1, nullptr, nullptr},   // Configure
    {4, nullptr, nullptr, 0, 3, 1, nullptr, nullptr},   // Configure, More
    {9, nullptr, nullptr, 0, 77, 0, nullptr, nullptr},  // its parent is in no table
    {-1, nullptr, nullptr, 0, 0, 0, nullptr, nullptr},
};
MenuRegistration registration;

class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        desk::start();
        static bool registered;
        if (!registered)
            ASSERT_EQ(menu_register(nullptr, "Menus", table, &registration), nullptr);
        registered = true;
        popups.clear();
        selections.clear();
    }
};

}  // namespace

TEST_F(Menus, ChoosingItemsWithTheKeyboardGivesTheirPaths)
{
    ASSERT_NE(table[3].handle, nullptr);
    EXPECT_EQ(table[4].handle, nullptr);
    HWND window = desk::open(desk::PLAIN);
    ASSERT_EQ(menu_attach(window, 1), nullptr);
    EXPECT_EQ(event_register_key(on_key, window, nullptr), nullptr);
    marker_seen = false;
    desk::key('C', {VK_MENU});  // Configure
    desk::key('M');             // More
    desk::key('D');             // Deep
    desk::key('F', {VK_MENU});  // File
    desk::key('O');             // Open
    desk::key(desk::MARKER_KEY);
    ASSERT_TRUE(desk::pump_until([] { return marker_seen; }));
    std::vector<std::vector<int32_t>> want_popups = {
        {1, -1, -1}, {1, 1, -1, -1}, {0, -1, -1}};
    std::vector<std::vector<int32_t>> want_selections = {{1, 1, 521, -1}, {0, 501, -1}};
    EXPECT_EQ(popups, want_popups);
    EXPECT_EQ(selections, want_selections);
    event_deregister_key(on_key, window, nullptr);
    EXPECT_EQ(window_delete(&window), nullptr);
}

TEST_F(Menus, SkipMasksCorrectThePositionOfAnOpeningSubMenu)
{
    struct Case {
        uint32_t mask;
        int index, position;
    } cases[] = {
        {0, 3, 3}, {1, 3, 2}, {0x5, 3, 1}, {0x8, 3, 3}, {0xFFFFFFFF, 40, 8},
    };
    for (const Case &c : cases) {
        table[2].skip_mask = c.mask;
        menu_on_popup(nullptr, table[3].handle, static_cast<uint32_t>(c.index));
        EXPECT_EQ(table[3].position, c.position) << std::hex << c.mask;
        EXPECT_EQ(menu_current(), 4);
        ASSERT_FALSE(popups.empty());
        EXPECT_EQ(popups.back()[0], 1);  // Configure itself was not moved
        EXPECT_EQ(popups.back()[1], c.position);
    }
    table[2].skip_mask = 0;
    table[3].position = 1;
}

TEST_F(Menus, AMenuOutlivesItsWindowAndIsDestroyedOnce)
{
    HWND window = nullptr;
    ASSERT_EQ(window_create(desk::PLAIN, &window), nullptr);
    EXPECT_EQ(menu_attach(window, 0), nullptr);  // no menu: nothing
    EXPECT_EQ(GetMenu(window), nullptr);
    ASSERT_EQ(menu_attach(window, 1), nullptr);
    HMENU bar = table[0].handle;
    EXPECT_EQ(GetMenu(window), bar);
    EXPECT_EQ(window_delete(&window), nullptr);
    EXPECT_TRUE(IsMenu(bar));  // still ours, not destroyed with the window
    menu_destroy_all();
    EXPECT_FALSE(IsMenu(bar));
    EXPECT_EQ(table[0].handle, nullptr);
    EXPECT_EQ(table[3].handle, nullptr);
    menu_destroy_all();  // a second time touches nothing
    ASSERT_EQ(menu_create_all(), nullptr);       // for the tests that follow
    EXPECT_NE(table[0].handle, nullptr);
}
