// Checked drawing calls. GDI sets no last-error code when these fail, so a failure is the
// plain error 25 with the call's name; bitmaps and palettes, which do set one, report it.
#include "toolkit/services/syscalls.h"
#include "toolkit/services/syserr.h"

// Wraps GDI calls so that each gives null on success or an error block naming the call. Where a
// call has a result to hand back, it is stored before the failure test, so a caller that asked for
// it receives the failure value too. The test differs from call to call, because 0 is a failure
// for some and an ordinary answer for others.
static const int32_t DRAWING_FAILED = 25;

static ErrorBlock *drawing_failed(const char *call)
{
    return syserr_plain(DRAWING_FAILED, call, nullptr);
}

ErrorBlock *xSetTextAlign(HDC dc, UINT align, UINT *previous_out)
{
    UINT previous = SetTextAlign(dc, align);
    syserr_store(previous_out, previous);
    // 0 cannot mean failure here: it is the default alignment, TA_LEFT with TA_TOP and
    // TA_NOUPDATECP.
    return previous == GDI_ERROR ? drawing_failed("SetTextAlign") : nullptr;
}

ErrorBlock *xGetTextExtentPoint32(HDC dc, const char *text, int length, SIZE *size)
{
    if (GetTextExtentPoint32A(dc, text, length, size))
        return nullptr;
    return drawing_failed("GetTextExtentPoint32");
}

ErrorBlock *xSetBkMode(HDC dc, int mode, int *previous_out)
{
    int previous = SetBkMode(dc, mode);
    syserr_store(previous_out, previous);
    // The real modes are TRANSPARENT (1) and OPAQUE (2), which leaves 0 free to mean failure.
    return previous ? nullptr : drawing_failed("SetBkMode");
}

ErrorBlock *xSelectObject(HDC dc, HGDIOBJ object, HGDIOBJ *previous_out)
{
    // The caller needs the previous object to select it back before deleting its own.
    HGDIOBJ previous = SelectObject(dc, object);
    syserr_store(previous_out, previous);
    return previous ? nullptr : drawing_failed("SelectObject");
}

ErrorBlock *xGetObject(HGDIOBJ object, int size, void *buffer, int *count_out)
{
    // With a null buffer GDI gives the number of bytes needed, which also counts as success.
    int count = GetObjectA(object, size, buffer);
    syserr_store(count_out, count);
    return count ? nullptr : drawing_failed("GetObject");
}

ErrorBlock *xDeleteObject(HGDIOBJ object)
{
    return DeleteObject(object) ? nullptr : drawing_failed("DeleteObject");
}

ErrorBlock *xSetTextColor(HDC dc, COLORREF colour, COLORREF *previous_out)
{
    COLORREF previous = SetTextColor(dc, colour);
    syserr_store(previous_out, previous);
    // Black is colour 0, so only CLR_INVALID marks a failure.
    return previous == CLR_INVALID ? drawing_failed("SetTextColor") : nullptr;
}

ErrorBlock *xSetBkColor(HDC dc, COLORREF colour, COLORREF *previous_out)
{
    COLORREF previous = SetBkColor(dc, colour);
    syserr_store(previous_out, previous);
    return previous == CLR_INVALID ? drawing_failed("SetBkColor") : nullptr;
}

ErrorBlock *xCreateFontIndirect(const LOGFONTA *font, HFONT *font_out)
{
    HFONT handle = CreateFontIndirectA(font);
    syserr_store(font_out, handle);
    return handle ? nullptr : drawing_failed("CreateFontIndirect");
}

ErrorBlock *xCreateIC(const char *driver, HDC *dc_out)
{
    HDC dc = CreateICA(driver, nullptr, nullptr, nullptr);
    syserr_store(dc_out, dc);
    return dc ? nullptr : drawing_failed("CreateIC");
}

ErrorBlock *xCreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, void **bits,
                              HANDLE section, DWORD offset, HBITMAP *bitmap_out)
{
    HBITMAP bitmap = CreateDIBSection(dc, info, usage, bits, section, offset);
    syserr_store(bitmap_out, bitmap);
    return bitmap ? nullptr : syserr_from_last("CreateDibSection", nullptr);
}

ErrorBlock *xRealizePalette(HDC dc, UINT *count_out)
{
    UINT count = RealizePalette(dc);
    syserr_store(count_out, count);
    // A count of 0 is a success: no palette entry had to be remapped.
    return count == GDI_ERROR ? syserr_from_last("RealizePalette", nullptr) : nullptr;
}
