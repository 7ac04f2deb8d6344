// Reading what the user types: decimal numbers (the command line's "-timeres" and the Options
// dialog's time resolution) and the Options dialog's ignore rules, one to a line.
// Pure code: no system calls.
#ifndef TF_APP_INPUT_TEXT_H
#define TF_APP_INPUT_TEXT_H

#include <cstdint>

#include "toolkit/core/error.h"

enum {
    TIME_RES_MAX = 32767,  // the range of the Options dialog's up-down control, from 0
};

// Leading white space and a sign are allowed, reading stops at the first other character and
// no digits give 0; values beyond 32 bits are held at the nearest limit.
int32_t input_number(const char *text);
// The time resolution typed into the Options dialog: ERR_BAD_VALUE, with *value unchanged,
// when it lies outside 0 to TIME_RES_MAX.
ErrorBlock *input_time_res(const char *text, int32_t *value);
// Replaces the ignore rules by the rules of the text: every run of characters of code 32 or
// above is one rule (spaces included), characters below 32 separate them. The old rules
// stay when a rule cannot be added, and that error is returned.
ErrorBlock *input_rules_replace(const char *text);

#endif
