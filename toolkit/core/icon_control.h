// The input side of the toolkit's icon control (class "abx"): its window procedure and the
// release of a press that an icon of a window holds.
#ifndef TF_TOOLKIT_CORE_ICON_CONTROL_H
#define TF_TOOLKIT_CORE_ICON_CONTROL_H

#include <windows.h>

LRESULT CALLBACK icon_control_procedure(HWND control, UINT message, WPARAM wparam,
                                        LPARAM lparam);
// If an icon of this task window holds the pointer: releases the capture and clears the
// icon's button state.
void icon_control_release_window(HWND window);

#endif
