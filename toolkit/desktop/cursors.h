// The busy pointer: a counted override of the pointer shape over every toolkit window, in
// the system's wait style (0) or its help style (any other value). While it is on, the
// window procedures answer WM_SETCURSOR with it before anything else.
#ifndef TF_TOOLKIT_DESKTOP_CURSORS_H
#define TF_TOOLKIT_DESKTOP_CURSORS_H

// Loads the wait, arrow and help pointers; before the window system starts no pointer is
// loaded and the calls below change only their counts.
void cursors_load(void);
int cursors_hourglass_set_style(int style);  // returns the previous style; the shape follows later
void cursors_hourglass_on(void);
void cursors_hourglass_off(void);
// For WM_SETCURSOR: shows the override and sets *handled while it is on.
void cursors_hourglass_apply(int *handled);

#endif
