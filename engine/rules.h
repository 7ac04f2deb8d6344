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
[[nodiscard]] ErrorBlock *rules_init(void);
// Empties the list, keeping its memory.
void rules_clear(void);
// A text of no characters or only spaces: as a rule it would match every path.
bool rules_blank(const char *text);
// Appends text as a rule unless an equal rule (ignoring case) is already there. A blank text
// is refused with ERR_BLANK_RULE.
[[nodiscard]] ErrorBlock *rules_add(const char *text);
// The key a text is compared by ignoring case (the filing's name_key).
typedef ErrorBlock *(*RulesKey)(const char *text, char *key, int size);
// True when path matches at least one rule. With key the rules and the path are matched by
// their keys, so that letters of every script match ignoring case as names do; without it
// only ASCII letters do.
bool rules_match(const char *path, RulesKey key = nullptr);
// The rules in list order: returns the rule at *position and moves *position past it, or
// null at the end of the list. Start with *position at 0.
const char *rules_next(int *position);

// One rule against one path; a rule beginning with "..." is matched from the end. "?" is
// one character, of however many bytes in UTF-8.
bool rules_match_one(const char *rule, const char *path);

#endif
