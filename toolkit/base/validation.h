// Validation strings: the command language that describes an "abx" icon (commands of a
// backslash, a letter and an argument; a literal backslash in an argument is doubled).
// Walking, finding, locating, replacing and escaping commands, condition expressions and
// click flags. Pure code: no system calls. Every operation that writes takes its buffer's size.
#ifndef TF_TOOLKIT_BASE_VALIDATION_H
#define TF_TOOLKIT_BASE_VALIDATION_H

#include <cstdint>

// Icon state word bits (the control's first extra window word).
enum {
    ICON_FOCUSED = 0x1,
    ICON_PRESSED = 0x2,
    ICON_SELECTED = 0x4,
    ICON_MARKED = 0x8,
    ICON_DISABLED = 0x10,
};

// Click flag bits of a "K" argument, as held in the icon button state.
enum {
    CLICK_DRAG = 0x20,
    CLICK_PRESS = 0x40,
    CLICK_DOUBLE = 0x80,
    CLICK_RELEASE = 0x100,
    CLICK_DOUBLE_RELEASE = 0x200,
    CLICK_REPEAT = 0x400,
};

// Reads the command at position: its letter ("s" for text not starting with a backslash) and
// its argument, unescaped and cut to fit size bytes. Returns where the next command starts
// (its backslash) or the terminator.
const char *validation_next_command(const char *position, char *letter_out, char *argument,
                                    int size);
// The unescaped argument of the first command with the letter, cut to fit; null when absent.
char *validation_find_argument(const char *string, char letter, char *buffer, int size);
// Where the first command with the letter keeps its argument (as stored, pairs doubled), and
// where the string ends. False when the letter does not occur.
bool validation_locate_command(char letter, const char *string, const char **start_out,
                               const char **end_out, const char **string_end_out);
// Replaces the stored argument of the first command with the letter by the escaped text,
// within a buffer of size bytes. A text that does not fit loses characters from its start,
// a whole escaped pair at a time, so its end (the leaf of a path) stays. No letter: unchanged.
void validation_replace_argument(char letter, const char *escaped, char *string, int size);
// Copies the text doubling every backslash, never writing half a pair; always terminates.
// Returns the length written.
int validation_escape(char *out, const char *text, int size);

// Evaluates the condition expression of an "O" command against the state word, starting from
// the current condition. Sets *own_grey when the expression names "G".
bool validation_condition(const char *expression, bool current, uint32_t state, bool *own_grey);
// The click flag bits of a "K" argument.
uint32_t validation_click_flags(const char *argument);

#endif
