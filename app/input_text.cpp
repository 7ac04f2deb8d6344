// Typed values: the time resolution read as a whole number, and the rule text split into
// rules. Replacing the rules keeps a copy of the old list until the new one is complete.
#include "app/input_text.h"

#include <cstring>

#include "app/errors.h"
#include "engine/rules.h"
#include "toolkit/base/memory.h"
#include "toolkit/base/strings.h"

namespace {

bool is_separator(char c)
{
    return static_cast<unsigned char>(c) < 32 && c != 0;
}

// Adds the rules of text in order, splitting a copy of it in place; the first error stops it.
ErrorBlock *add_rules_of(const char *text)
{
    char *copy = nullptr;
    ErrorBlock *e = mem_alloc(&copy, static_cast<long>(strlen(text)) + 1);
    if (e)
        return e;
    strcpy(copy, text);
    char *p = copy;
    while (!e) {
        while (is_separator(*p))
            p++;
        if (!*p)
            break;
        char *end = p;
        while (*end && !is_separator(*end))
            end++;
        bool last = !*end;
        *end = 0;
        if (!rules_blank(p))
            e = rules_add(p);
        if (last)
            break;
        p = end + 1;
    }
    mem_free(&copy);
    return e;
}

// The rules in list order, each with its terminator, then one more terminator.
ErrorBlock *copy_rules(char **copy)
{
    long size = 1;
    int position = 0;
    while (const char *rule = rules_next(&position))
        size += static_cast<long>(strlen(rule)) + 1;
    ErrorBlock *e = mem_alloc(copy, size);
    if (e)
        return e;
    char *p = *copy;
    position = 0;
    while (const char *rule = rules_next(&position)) {
        strcpy(p, rule);
        p += strlen(rule) + 1;
    }
    *p = 0;
    return nullptr;
}

}  // namespace

ErrorBlock *input_text_time_res(const char *text, int32_t *value)
{
    int32_t number;
    if (!strings_whole_number(text, &number) || number < 0 || number > TIME_RES_MAX)
        return error_from_number(ERR_BAD_VALUE);
    *value = number;
    return nullptr;
}

ErrorBlock *input_text_rules_replace(const char *text)
{
    char *old_rules = nullptr;
    ErrorBlock *e = copy_rules(&old_rules);
    if (e)
        return e;
    rules_clear();
    e = add_rules_of(text);
    if (e) {
        // The cleared list keeps its memory, so the old rules fit again without growing it.
        rules_clear();
        for (const char *rule = old_rules; *rule; rule += strlen(rule) + 1)
            (void)rules_add(rule);  // fits the memory the list kept: the first error is told
    }
    mem_free(&old_rules);
    return e;
}
