// The toolkit's text library: bounded copies that always terminate, case-insensitive
// comparison in the current locale, bounded formatting that reports overflow, "|" escape
// decoding and the number readers. Pure code: no system calls.
#ifndef TF_TOOLKIT_BASE_STRINGS_H
#define TF_TOOLKIT_BASE_STRINGS_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include "toolkit/base/error.h"

char *zstrncpy(char *destination, const char *source, int size);
[[nodiscard]] ErrorBlock *xzstrncpy(char *destination, const char *source, int size);
[[nodiscard]] ErrorBlock *xzstrncpyu(char *destination, const char *source, int size);
char *ctrl_strncpy(char *destination, const char *source, int size);
char *strcpy_safe(char *destination, const char *source);
char *strcat_ret(char *destination, const char *source);

int strncmp_ci(const char *a, const char *b, int n);
int strcmp_ci(const char *a, const char *b);
int strcmp_cs(const char *a, const char *b);
int strlen_safe(const char *text);

[[nodiscard]] ErrorBlock *xsnprintf(int size, int *length_out, char *buffer, const char *format,
                                    ...);
[[nodiscard]] ErrorBlock *xvsnprintf(int size, int *length_out, char *buffer, const char *format,
                                     va_list args);
int32_t strtoint(const char *text, int *used_out);
// A decimal number that is the whole text: spaces may surround it and a sign lead it. False,
// with *value_out unchanged, for anything else ("12abc", "", "abc") or a number beyond 32 bits.
bool str_whole_number(const char *text, int32_t *value_out);
void gstrans(char *buffer, int size, const char *text, int *length_out);
void mem_zero(void *block, size_t n);

#endif
