// The input side of the toolkit's icon control (class "abx"): its window procedure (state
// word, click events from the click flags, auto-repeat, text through the "s" command,
// pointer shapes), the selected state, and the release of a press that an icon holds.
#ifndef TF_TOOLKIT_DESKTOP_ICON_CONTROL_H
#define TF_TOOLKIT_DESKTOP_ICON_CONTROL_H

#include <windows.h>

#include "toolkit/base/error.h"

LRESULT CALLBACK icon_control_procedure(HWND control, UINT message, WPARAM wparam,
                                        LPARAM lparam);
// If an icon of this task window holds the pointer: releases the capture and clears the
// icon's button state.
void icon_control_release_window(HWND window);
// Sets the selected state of an icon control, check box or radio button.
void icon_control_set_selected(HWND window, int icon, bool selected);
// The unescaped argument of the command with that letter, at most *size - 1 characters and
// a terminator; *size becomes the number of characters copied (0 without the command).
void icon_control_text_from_validation(HWND control, char *buffer, int *size, char letter);

#endif
