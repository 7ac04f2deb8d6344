// Checked system calls: the Win32 calls whose failure the toolkit reports go through these.
// Each returns null on success, else the system error block (syserr.h) naming the call; the
// function's own result comes back through the last argument. Made directly, because their
// callers deal with failure in their own way: the shell and COM services of shell.cpp (whose
// failures are silent by design), the conversions that are judged by the length they give
// (GetFullPathName, ExpandEnvironmentStrings, GetTempPath, the code-page conversions), the
// clock, the message box of error_report and its standard-error fallback, the context-help
// mouse hook of event.cpp, and the loading of the delay-loaded libraries (imports.cpp, which
// ends the program as the loader would).
//
// Out-parameters that carry the function's result may be null when the caller does not want
// the value. End flags (xFindNextFile, xRegEnumKeyEx, xRegEnumValue) must not be null.
// The few calls that cannot fail return nothing.
#ifndef TF_TOOLKIT_SERVICES_SYSCALLS_H
#define TF_TOOLKIT_SERVICES_SYSCALLS_H

#include <windows.h>
#include <shellapi.h>

#include "toolkit/base/error.h"

// Files and directories.
[[nodiscard]] ErrorBlock *xCopyFile(const char *source, const char *destination,
                                    BOOL fail_if_exists);
[[nodiscard]] ErrorBlock *xMoveFile(const char *old_name, const char *new_name);
[[nodiscard]] ErrorBlock *xMoveFileEx(const char *old_name, const char *new_name, DWORD flags);
[[nodiscard]] ErrorBlock *xDeleteFile(const char *name);
[[nodiscard]] ErrorBlock *xRemoveDirectory(const char *name);
[[nodiscard]] ErrorBlock *xCreateDirectory(const char *name, SECURITY_ATTRIBUTES *security);
[[nodiscard]] ErrorBlock *xGetFileAttributes(const char *name, DWORD *attributes_out);
[[nodiscard]] ErrorBlock *xGetFileAttributesEx(const char *name,
                                               WIN32_FILE_ATTRIBUTE_DATA *data_out);
[[nodiscard]] ErrorBlock *xSetFileAttributes(const char *name, DWORD attributes);
[[nodiscard]] ErrorBlock *xCreateFile(const char *name, DWORD access, DWORD share,
                                      SECURITY_ATTRIBUTES *security, DWORD disposition, DWORD flags,
                                      HANDLE templ, HANDLE *handle_out);
[[nodiscard]] ErrorBlock *xSetFilePointer(HANDLE file, LONG distance, LONG *distance_high,
                                          DWORD method, DWORD *position_out);
[[nodiscard]] ErrorBlock *xReadFile(HANDLE file, void *buffer, DWORD count, DWORD *read,
                                    OVERLAPPED *overlapped);
[[nodiscard]] ErrorBlock *xWriteFile(HANDLE file, const void *data, DWORD count, DWORD *written,
                                     OVERLAPPED *overlapped);
[[nodiscard]] ErrorBlock *xGetFileTime(HANDLE file, FILETIME *created, FILETIME *accessed,
                                       FILETIME *written);
[[nodiscard]] ErrorBlock *xSetFileTime(HANDLE file, const FILETIME *created,
                                       const FILETIME *accessed, const FILETIME *written);
[[nodiscard]] ErrorBlock *xCloseHandle(HANDLE handle);
// The path the system resolves an open file or directory to. Looked up when first called:
// systems before Vista lack it and give ERROR_CALL_NOT_IMPLEMENTED. A path that does not
// fit the buffer is ERROR_INSUFFICIENT_BUFFER.
[[nodiscard]] ErrorBlock *xGetFinalPathNameByHandle(HANDLE file, char *buffer, DWORD size,
                                                    DWORD flags, DWORD *length_out);

// Directory searches. The end of the directory is no error: it sets *end_out to 1.
[[nodiscard]] ErrorBlock *xFindFirstFile(const char *pattern, WIN32_FIND_DATAA *data,
                                         HANDLE *find_out);
[[nodiscard]] ErrorBlock *xFindNextFile(HANDLE find, WIN32_FIND_DATAA *data, int *end_out);
[[nodiscard]] ErrorBlock *xFindClose(HANDLE find);
// The same searches with the names as the file system holds them; the pattern is given in the
// program's code page (MAX_PATH characters at most) and named so in an error.
[[nodiscard]] ErrorBlock *xFindFirstFileW(const char *pattern, WIN32_FIND_DATAW *data,
                                          HANDLE *find_out);
[[nodiscard]] ErrorBlock *xFindNextFileW(HANDLE find, WIN32_FIND_DATAW *data, int *end_out);

// Named mutexes. Opening one that does not exist fails with ERROR_FILE_NOT_FOUND; one that
// exists but is not open to the caller fails with ERROR_ACCESS_DENIED.
[[nodiscard]] ErrorBlock *xCreateMutex(SECURITY_ATTRIBUTES *security, BOOL initial_owner,
                                       const char *name, HANDLE *mutex_out);
// A thread of a pool (pool.h).
[[nodiscard]] ErrorBlock *xCreateThread(LPTHREAD_START_ROUTINE start, void *parameter,
                                        HANDLE *thread_out);
[[nodiscard]] ErrorBlock *xOpenMutex(DWORD access, BOOL inherit, const char *name,
                                     HANDLE *mutex_out);

// Registry. The end of an enumeration is no error: it sets *end_out to 1.
[[nodiscard]] ErrorBlock *xRegSetValueEx(HKEY key, const char *value_name, DWORD reserved,
                                         DWORD type, const BYTE *data, DWORD size);
[[nodiscard]] ErrorBlock *xRegCloseKey(HKEY key);
[[nodiscard]] ErrorBlock *xRegCreateKeyEx(HKEY key, const char *sub_key, DWORD reserved,
                                          const char *class_name, DWORD options, REGSAM access,
                                          SECURITY_ATTRIBUTES *security, HKEY *key_out,
                                          DWORD *disposition_out);
[[nodiscard]] ErrorBlock *xRegOpenKeyEx(HKEY key, const char *sub_key, DWORD options, REGSAM access,
                                        HKEY *key_out);
[[nodiscard]] ErrorBlock *xRegEnumKeyEx(HKEY key, DWORD index, char *name, DWORD *name_size,
                                        DWORD *reserved, char *class_name, DWORD *class_size,
                                        FILETIME *last_write, int *end_out);
[[nodiscard]] ErrorBlock *xRegQueryValueEx(HKEY key, const char *value_name, DWORD *reserved,
                                           DWORD *type, BYTE *data, DWORD *size);
[[nodiscard]] ErrorBlock *xRegEnumValue(HKEY key, DWORD index, char *name, DWORD *name_size,
                                        DWORD *reserved, DWORD *type, BYTE *data, DWORD *data_size,
                                        int *end_out);
// One key at a time: a key that still has sub-keys stays, as the system decides.
[[nodiscard]] ErrorBlock *xRegDeleteKey(HKEY key, const char *sub_key);
[[nodiscard]] ErrorBlock *xRegDeleteValue(HKEY key, const char *value_name);

// Resources.
[[nodiscard]] ErrorBlock *xFindResource(HMODULE module, const char *name, const char *type,
                                        HRSRC *resource_out);
[[nodiscard]] ErrorBlock *xLoadResource(HMODULE module, HRSRC resource, HGLOBAL *loaded_out);
[[nodiscard]] ErrorBlock *xSizeofResource(HMODULE module, HRSRC resource, DWORD *size_out);
void xLockResource(HGLOBAL loaded, void **data_out);
[[nodiscard]] ErrorBlock *xEnumResourceNames(HMODULE module, const char *type,
                                             ENUMRESNAMEPROCA callback, LONG_PTR parameter);

// Windows and dialogs.
[[nodiscard]] ErrorBlock *xRegisterClass(const WNDCLASSA *window_class, ATOM *atom_out);
[[nodiscard]] ErrorBlock *xCreateDialogIndirect(HINSTANCE instance,
                                                const DLGTEMPLATE *dialog_template, HWND parent,
                                                DLGPROC procedure, HWND *window_out);
[[nodiscard]] ErrorBlock *xDestroyWindow(HWND window);
[[nodiscard]] ErrorBlock *xGetClientRect(HWND window, RECT *rect);
[[nodiscard]] ErrorBlock *xGetWindowRect(HWND window, RECT *rect);
[[nodiscard]] ErrorBlock *xSetWindowPos(HWND window, HWND insert_after, int x, int y, int cx,
                                        int cy, UINT flags);
[[nodiscard]] ErrorBlock *xGetParent(HWND window, HWND *parent_out);
[[nodiscard]] ErrorBlock *xGetDlgItem(HWND dialog, int id, HWND *control_out);
void xGetDlgCtrlID(HWND control, int *id_out);
void xGetDlgItemText(HWND dialog, int id, char *buffer, int size, UINT *length_out);
void xSendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam,
                         LRESULT *result_out);
// The range of the up-down control id of the dialog.
void sys_updown_set_range(HWND dialog, int id, int low, int high);
// Moves the up-down control's position (the number in its buddy field) by delta, kept within
// its range, as its arrows do.
void sys_updown_step(HWND dialog, int id, int delta);
void xDefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result_out);
[[nodiscard]] ErrorBlock *xGetWindowLong(HWND window, int index, LONG *value_out);
[[nodiscard]] ErrorBlock *xGetWindowLongPtr(HWND window, int index, LONG_PTR *value_out);
[[nodiscard]] ErrorBlock *xSetWindowLong(HWND window, int index, LONG value, LONG *previous_out);
void xGetWindowThreadProcessId(HWND window, DWORD *process_id, DWORD *thread_out);
void xChildWindowFromPoint(HWND window, POINT point, HWND *child_out);
[[nodiscard]] ErrorBlock *xClientToScreen(HWND window, POINT *point);
[[nodiscard]] ErrorBlock *xScreenToClient(HWND window, POINT *point);
[[nodiscard]] ErrorBlock *xSetFocus(HWND window, HWND *previous_out);
// The message as UTF-16 (GetMessageW): it is dispatched with DispatchMessageW.
[[nodiscard]] ErrorBlock *xGetMessage(MSG *message, HWND window, UINT first, UINT last,
                                      BOOL *result_out);
void xPostQuitMessage(int exit_code);
[[nodiscard]] ErrorBlock *xSetTimer(HWND window, UINT_PTR id, UINT period_ms);

// Pointer capture and position.
[[nodiscard]] ErrorBlock *xGetCursorPos(POINT *point);
void xSetCapture(HWND window, HWND *previous_out);
[[nodiscard]] ErrorBlock *xReleaseCapture(void);

// Scrolling.
[[nodiscard]] ErrorBlock *xGetScrollInfo(HWND window, int bar, SCROLLINFO *info);
void xSetScrollInfo(HWND window, int bar, const SCROLLINFO *info, BOOL redraw, int *position_out);
[[nodiscard]] ErrorBlock *xScrollWindowEx(HWND window, int dx, int dy, const RECT *scroll,
                                          const RECT *clip, HRGN update, RECT *update_rect,
                                          UINT flags, int *result_out);

// Menus.
[[nodiscard]] ErrorBlock *xLoadMenuIndirect(const MENUTEMPLATEA *menu_template, HMENU *menu_out);
void xGetMenu(HWND window, HMENU *menu_out);
[[nodiscard]] ErrorBlock *xSetMenu(HWND window, HMENU menu);
void xGetSubMenu(HMENU menu, int position, HMENU *sub_menu_out);
[[nodiscard]] ErrorBlock *xDestroyMenu(HMENU menu);

// Files dropped from the shell, their names read as the shell holds them (UTF-16).
void xDragQueryFileW(HDROP drop, UINT index, wchar_t *buffer, UINT size, UINT *result_out);
void xDragQueryPoint(HDROP drop, POINT *point, BOOL *inside_out);
void xDragFinish(HDROP drop);

// Drawing. These calls set no last-error code: a failure is error 25 naming the call.
[[nodiscard]] ErrorBlock *xSetTextAlign(HDC dc, UINT align, UINT *previous_out);
[[nodiscard]] ErrorBlock *xGetTextExtentPoint32(HDC dc, const char *text, int length, SIZE *size);
[[nodiscard]] ErrorBlock *xSetBkMode(HDC dc, int mode, int *previous_out);
[[nodiscard]] ErrorBlock *xSelectObject(HDC dc, HGDIOBJ object, HGDIOBJ *previous_out);
[[nodiscard]] ErrorBlock *xGetObject(HGDIOBJ object, int size, void *buffer, int *count_out);
[[nodiscard]] ErrorBlock *xDeleteObject(HGDIOBJ object);
[[nodiscard]] ErrorBlock *xSetTextColor(HDC dc, COLORREF colour, COLORREF *previous_out);
[[nodiscard]] ErrorBlock *xSetBkColor(HDC dc, COLORREF colour, COLORREF *previous_out);
[[nodiscard]] ErrorBlock *xCreateFontIndirect(const LOGFONTA *font, HFONT *font_out);
// An information context for a driver ("DISPLAY").
[[nodiscard]] ErrorBlock *xCreateIC(const char *driver, HDC *dc_out);
// Bitmaps and palettes, which do set a last-error code.
[[nodiscard]] ErrorBlock *xCreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, void **bits,
                                            HANDLE section, DWORD offset, HBITMAP *bitmap_out);
[[nodiscard]] ErrorBlock *xRealizePalette(HDC dc, UINT *count_out);

#endif
