// Reading what the user types: the time resolution (the command line's "-timeres" and the
// Options dialog's field) and the Options dialog's ignore rules, one to a line.
// Pure code: no system calls.
#ifndef TF_APP_INPUT_TEXT_H
#define TF_APP_INPUT_TEXT_H

#include <cstdint>

#include "toolkit/base/error.h"

enum {
    TIME_RES_MAX = 32767,  // the range of the Options dialog's up-down control, from 0
};

// A time resolution: a whole number from 0 to TIME_RES_MAX (spaces around it and a sign
// allowed). Anything else ("", "abc", "12abc", "40000") is ERR_BAD_VALUE, with *value
// unchanged.
[[nodiscard]] ErrorBlock *input_text_time_res(const char *text, int32_t *value);
// Replaces the ignore rules by the rules of the text: every run of characters of code 32 or
// above is one rule (spaces included), characters below 32 separate them; a blank line (only
// spaces) is no rule. The old rules stay when a rule cannot be added, and that error is
// returned.
[[nodiscard]] ErrorBlock *input_text_rules_replace(const char *text);

#endif
