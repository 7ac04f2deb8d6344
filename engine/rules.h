// Ignore rules: the list of patterns that keep primary paths out of a run, and the matcher
// that tests a path against them. Held in memory only, until the program ends.
// Pure code: no system calls.
#ifndef TF_ENGINE_RULES_H
#define TF_ENGINE_RULES_H

#include "toolkit/base/error.h"

enum {
    ERR_BLANK_RULE = 0x109,  // "{EBLANKRULE}": the text given as a rule is blank
};

// Creates the empty list (start-up).
ErrorBlock *rules_init(void);
// Empties the list, keeping its memory.
void rules_clear(void);
// A text of no characters or only spaces: as a rule it would match every path.
bool rules_blank(const char *text);
// Appends text as a rule unless an equal rule (ignoring case) is already there. A blank text
// is refused with ERR_BLANK_RULE.
ErrorBlock *rules_add(const char *text);
// True when path matches at least one rule.
bool rules_match(const char *path);
// The rules in list order: returns the rule at *position and moves *position past it, or
// null at the end of the list. Start with *position at 0.
const char *rules_next(int *position);

// One rule against one path; a rule beginning with "..." is matched from the end.
bool rules_match_one(const char *rule, const char *path);

#endif
