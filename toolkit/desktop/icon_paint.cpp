// The painting and background passes of "abx" icons. Each pass makes its own pen and
// underlined font at most once and releases them at its end; drawing failures are ignored
// (their results cast to void): a call that fails leaves its part unpainted, and the rest of
// the icon is still worth painting.
#include "toolkit/desktop/icon_paint.h"

#include <cstring>

#include "toolkit/base/messages.h"
#include "toolkit/desktop/palette.h"
#include "toolkit/desktop/plot.h"
#include "toolkit/base/strings.h"
#include "toolkit/services/syscalls.h"
#include "toolkit/base/validation.h"

namespace {

// Painting reads the first 255 characters of the string.
const int PAINTED_LENGTH = 256;

// What one painting pass carries from command to command. It starts zeroed, so a null handle in
// underlined or outline means that object has not been made yet.
struct Pass {
    HDC dc;
    HFONT font;
    // Borders of kinds 0 to 3 shrink this rectangle, and later commands are laid out in what is
    // left.
    RECT rect;
    int x, y;
    char horizontal, vertical;   // 'L', 'R' or 'C'; 'T', 'B' or 'V'
    bool condition;
    bool own_grey;               // the string draws its own greyed look ("G" in an "O")
    uint32_t state;
    HFONT underlined;
    HPEN outline;
    HGDIOBJ old_pen;
};

bool greyed(const Pass &p)
{
    return (p.state & ICON_DISABLED) && !p.own_grey;
}

// Where an image of w by h goes for the alignment, and how x moves on after it.
POINT aligned(const Pass &p, int w, int h)
{
    // The current point is the image's left edge, right edge or centre: centred on x 50, a
    // 32-pixel image starts at 34.
    int dx = p.horizontal == 'L' ? 0 : p.horizontal == 'R' ? -w : -(w / 2);
    int dy = p.vertical == 'T' ? 0 : p.vertical == 'B' ? -h : -(h / 2);
    return {p.x + dx, p.y + dy};
}

// With 'R' the point moves left, so images line up inwards: from x 100 a 16-pixel image is drawn
// at 84 and x becomes 84. Centred images leave x alone, so a second one lands on the same centre.
void advance(Pass &p, int w)
{
    if (p.horizontal == 'L')
        p.x += w;
    else if (p.horizontal == 'R')
        p.x -= w;
}

void draw_icon(Pass &p, const char *name, int size)
{
    // LR_SHARED leaves the icon owned by the system, so it must not be destroyed here. A name that
    // does not load draws nothing and does not move x.
    HANDLE icon = LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_ICON, size, size, LR_SHARED);
    if (!icon)
        return;
    POINT at = aligned(p, size, size);
    DrawIconEx(p.dc, at.x, at.y, static_cast<HICON>(icon), size, size, 0, nullptr, DI_NORMAL);
    advance(p, size);
}

void draw_sprite(Pass &p, SpriteArea *area, const char *name)
{
    const SpriteHeader *sprite = sprite_find(area, name);
    if (!sprite)
        return;
    int w, h;
    sprite_size(sprite, &w, &h, nullptr);
    POINT at = aligned(p, w, h);
    (void)plot_sprite(sprite, p.dc, at.x, at.y, greyed(p));
    advance(p, w);
}

void draw_text(Pass &p, const char *argument)
{
    // The expansion of the tokens may be far longer than the string itself.
    char text[1024];
    strings_copy(text, argument, sizeof text);
    messages_expand(text, sizeof text);
    int length = static_cast<int>(strlen(text));
    SIZE size = {0, 0};
    (void)xGetTextExtentPoint32(p.dc, text, length, &size);
    // GDI does the horizontal alignment from the reference point, so x needs no correction by the
    // text width, and text does not move x for the next command.
    UINT align = p.horizontal == 'L' ? TA_LEFT : p.horizontal == 'R' ? TA_RIGHT : TA_CENTER;
    align |= p.vertical == 'B' ? TA_BOTTOM : TA_TOP;
    (void)xSetTextAlign(p.dc, align, nullptr);
    int y = p.y;
    // GDI has no vertical centring, so the top is worked out from the measured height: in a
    // rectangle from 0 to 40, text 16 high starts at 12.
    if (p.vertical == 'V')
        y = p.rect.top + (p.rect.bottom - p.rect.top - size.cy) / 2;
    (void)xSetBkMode(p.dc, TRANSPARENT, nullptr);
    // The greyed look is a highlight copy one pixel right and down with the grey text over it, so
    // the highlight must be drawn first.
    if (greyed(p)) {
        (void)xSetTextColor(p.dc, GetSysColor(COLOR_BTNHIGHLIGHT), nullptr);
        ExtTextOutA(p.dc, p.x + 1, y + 1, ETO_CLIPPED, &p.rect, text, length, nullptr);
        (void)xSetTextColor(p.dc, GetSysColor(COLOR_GRAYTEXT), nullptr);
    }
    ExtTextOutA(p.dc, p.x, y, ETO_CLIPPED, &p.rect, text, length, nullptr);
}

void draw_border(Pass &p, int kind)
{
    static const UINT edges[] = {EDGE_BUMP, EDGE_ETCHED, EDGE_RAISED, EDGE_SUNKEN};
    if (kind >= 0 && kind <= 3) {
        // BF_ADJUST moves the rectangle inside the edge. The current point is then clamped to it,
        // so that what follows does not start on the border: with a 2-pixel edge, x 0 becomes 2.
        DrawEdge(p.dc, &p.rect, edges[kind], BF_RECT | BF_ADJUST);
        if (p.x < p.rect.left)
            p.x = p.rect.left;
        if (p.x > p.rect.right)
            p.x = p.rect.right;
        if (p.y < p.rect.top)
            p.y = p.rect.top;
        if (p.y > p.rect.bottom)
            p.y = p.rect.bottom;
    } else if (kind == 4) {
        // The pen takes the text colour of the moment it is first needed; a later outline in the
        // same pass reuses it even if 'g' has changed the colour since.
        if (!p.outline) {
            p.outline = CreatePen(PS_SOLID, 1, GetTextColor(p.dc));
            p.old_pen = SelectObject(p.dc, p.outline);
        }
        const RECT &r = p.rect;
        // The right and bottom of a rectangle lie outside it, hence the - 1: a width of 100 draws
        // its right side at 99. Unlike the other kinds, this one does not shrink the rectangle.
        MoveToEx(p.dc, r.left, r.top, nullptr);
        LineTo(p.dc, r.right - 1, r.top);
        LineTo(p.dc, r.right - 1, r.bottom - 1);
        LineTo(p.dc, r.left, r.bottom - 1);
        LineTo(p.dc, r.left, r.top);
    }
}

void select_underline(Pass &p, int number)
{
    if (!number) {
        (void)xSelectObject(p.dc, p.font, nullptr);
        return;
    }
    // Made once from the pass's font and kept for later 'u' commands; if either step fails, the
    // font in use stays selected.
    if (!p.underlined) {
        LOGFONTA description;
        if (xGetObject(p.font, sizeof description, &description, nullptr))
            return;
        description.lfUnderline = TRUE;
        if (xCreateFontIndirect(&description, &p.underlined))
            return;
    }
    (void)xSelectObject(p.dc, p.underlined, nullptr);
}

void set_colour(HDC dc, const char *argument, bool background)
{
    COLORREF colour = palette_colour_word_to_rgb(static_cast<uint32_t>(strings_read_int(argument, nullptr)));
    if (colour == COLOUR_UNCHANGED)
        return;
    if (background)
        (void)xSetBkColor(dc, colour, nullptr);
    else
        (void)xSetTextColor(dc, colour, nullptr);
}

// The buffer must hold PAINTED_LENGTH characters, terminator included.
void read_text(HWND control, char *string)
{
    string[0] = 0;
    // Default processing: the control's own WM_GETTEXT answers with its text alone.
    DefWindowProcA(control, WM_GETTEXT, PAINTED_LENGTH, reinterpret_cast<LPARAM>(string));
}

}  // namespace

// Runs the string's commands from left to right. Alignment, position, colours and font last until
// another command changes them, so the order in the string decides the look.
int icon_paint_draw(const char *string, HDC dc, HFONT font, const RECT *rectangle, uint32_t state,
              SpriteArea *area)
{
    Pass p = {};
    p.dc = dc;
    p.font = font;
    p.rect = *rectangle;
    p.x = p.rect.left;
    p.y = p.rect.top;
    p.horizontal = 'L';
    p.vertical = 'T';
    p.condition = true;
    p.state = state;
    (void)xSetBkColor(dc, GetSysColor(COLOR_BTNFACE), nullptr);
    (void)xSetTextColor(dc, GetSysColor(COLOR_MENUTEXT), nullptr);
    // Stays null when no font was given, and then nothing is put back at the end.
    HGDIOBJ old_font = nullptr;
    if (font)
        (void)xSelectObject(dc, font, &old_font);
    char truncated[PAINTED_LENGTH];
    strings_copy(truncated, string, sizeof truncated);
    char argument[PAINTED_LENGTH];
    for (const char *c = truncated; *c;) {
        char letter;
        c = validation_next_command(c, &letter, argument, sizeof argument);
        switch (letter) {
        case 'L': p.horizontal = 'L'; p.x = p.rect.left; break;
        case 'R': p.horizontal = 'R'; p.x = p.rect.right; break;
        // Halfway between the edges as they are now: 10 and 110 give 60, and a border drawn
        // earlier has already moved them.
        case 'C': p.horizontal = 'C'; p.x = (p.rect.left + p.rect.right) / 2; break;
        case 'T': p.vertical = 'T'; p.y = p.rect.top; break;
        case 'B': p.vertical = 'B'; p.y = p.rect.bottom; break;
        case 'V': p.vertical = 'V'; p.y = (p.rect.top + p.rect.bottom) / 2; break;
        case 't': p.x += strings_read_int(argument, nullptr); break;
        case 'g': set_colour(dc, argument, false); break;
        case 'k': set_colour(dc, argument, true); break;
        // The underlined font is derived from the given one, so without a font the command does
        // nothing.
        case 'u': if (font) select_underline(p, strings_read_int(argument, nullptr)); break;
        case 'I': draw_icon(p, argument, 32); break;
        case 'i': draw_icon(p, argument, 16); break;
        // The condition set by 'O' governs 'a', 's' and 'E'; positions, colours and icon resources
        // apply whatever it says.
        case 'a': if (p.condition) draw_sprite(p, area, argument); break;
        case 's': if (p.condition) draw_text(p, argument); break;
        // No image list is ever named by number: a number is no safe handle to draw from.
        case 'l': p.y = (p.rect.top + p.rect.bottom - 16) / 2; break;
        case 'E': if (p.condition) draw_border(p, strings_read_int(argument, nullptr)); break;
        // The previous condition goes in and the new one replaces it, holding until the next 'O'.
        case 'O': p.condition = validation_condition(argument, p.condition, state, &p.own_grey); break;
        default: break;
        }
    }
    // Drawn after the commands, so it lies over their output and inside the borders that shrank
    // the rectangle.
    if (state & ICON_FOCUSED)
        DrawFocusRect(dc, &p.rect);
    // The old font goes back first, because GDI does not delete a font properly while it is
    // selected into a device context. The pen below follows the same order.
    if (old_font)
        (void)xSelectObject(dc, old_font, nullptr);
    if (p.underlined)
        (void)xDeleteObject(p.underlined);
    if (p.outline) {
        SelectObject(dc, p.old_pen);
        (void)xDeleteObject(p.outline);
    }
    return 1;
}

int icon_paint_text(HWND control, HDC dc, HFONT font, const RECT *rectangle, uint32_t state,
                    SpriteArea *area)
{
    char string[PAINTED_LENGTH];
    read_text(control, string);
    return icon_paint_draw(string, dc, font, rectangle, state, area);
}

// Walks the same string but acts on 'k', 'O' and 'F' alone. 'F' uses the colour word of the last
// 'k' that the condition let through, or 0 if there was none, so 'k' must come before it.
int icon_paint_draw_background(const char *string, HDC dc, const RECT *rectangle, uint32_t state)
{
    uint32_t fill = 0;
    // own_grey just receives the second result of validation_condition; this pass does not read
    // it.
    bool condition = true, own_grey;
    int result = 0;
    char truncated[PAINTED_LENGTH];
    strings_copy(truncated, string, sizeof truncated);
    char argument[PAINTED_LENGTH];
    for (const char *c = truncated; *c;) {
        char letter;
        c = validation_next_command(c, &letter, argument, sizeof argument);
        if (letter == 'k' && condition)
            fill = static_cast<uint32_t>(strings_read_int(argument, nullptr));
        else if (letter == 'O')
            condition = validation_condition(argument, condition, state, &own_grey);
        else if (letter == 'F' && palette_colour_word_fill(dc, rectangle, fill))
            result = 1;
    }
    return result;
}

// The result answers WM_ERASEBKGND: on 0, as when the client rectangle cannot be read, the window
// procedure leaves erasing to default processing.
int icon_paint_background(HWND control, HDC dc)
{
    RECT rect;
    if (xGetClientRect(control, &rect))
        return 0;
    char string[PAINTED_LENGTH];
    read_text(control, string);
    uint32_t state = static_cast<uint32_t>(GetWindowLongA(control, 0));
    return icon_paint_draw_background(string, dc, &rect, state);
}
