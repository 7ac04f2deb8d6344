// The toolkit's text library: bounded copies that always terminate, case-insensitive
// comparison in the current locale, bounded formatting that reports overflow, "|" escape
// decoding and the number readers. Pure code: no system calls.
#ifndef TF_TOOLKIT_BASE_STRINGS_H
#define TF_TOOLKIT_BASE_STRINGS_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include "toolkit/base/error.h"

char *strings_copy(char *destination, const char *source, int size);
[[nodiscard]] ErrorBlock *strings_copy_checked(char *destination, const char *source, int size);
[[nodiscard]] ErrorBlock *strings_copy_path(char *destination, const char *source, int size);
char *strings_copy_line(char *destination, const char *source, int size);
char *strings_copy_unbounded(char *destination, const char *source);
char *strings_append_unbounded(char *destination, const char *source);

int strings_compare_ci_n(const char *a, const char *b, int n);
int strings_compare_ci(const char *a, const char *b);
// The character c as strings_compare_ci compares it: two texts that compare equal ignoring
// case are equal once each character is made so.
char strings_upper_ci(char c);
int strings_compare_cs(const char *a, const char *b);
int strings_length(const char *text);

[[nodiscard]] ErrorBlock *strings_format(int size, int *length_out, char *buffer, const char *format,
                                    ...);
[[nodiscard]] ErrorBlock *strings_format_va(int size, int *length_out, char *buffer, const char *format,
                                     va_list args);
// Formats a line, adds CR LF and gives it whole to write in one call; a line longer than the
// 1 KiB most lines fit is formatted again into memory of its size. The first error is the result.
typedef ErrorBlock *(*StringsLineWriter)(void *sink, const char *line, int length);
[[nodiscard]] ErrorBlock *strings_write_line(StringsLineWriter write, void *sink, const char *format,
                                             va_list args);
int32_t strings_read_int(const char *text, int *used_out);
// A decimal number that is the whole text: spaces may surround it and a sign lead it. False,
// with *value_out unchanged, for anything else ("12abc", "", "abc") or a number beyond 32 bits.
bool strings_whole_number(const char *text, int32_t *value_out);
void strings_unescape(char *buffer, int size, const char *text, int *length_out);
void strings_clear(void *block, size_t n);

#endif
