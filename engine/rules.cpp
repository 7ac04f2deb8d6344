// Ignore rules: one memory block of terminated rule texts in the order they were added, and
// the non-backtracking matcher. A "*" never tries more than one way to match, so a test
// costs at most one pass over the rule and the path.
#include "engine/rules.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "toolkit/base/memory.h"
#include "toolkit/base/strings.h"

namespace {

char *rule_list;   // anchor of the rule texts
long rule_used;    // bytes in use, terminators included

// Beside the texts, one record per rule with a hash of its upper-case form, so that adding a
// rule compares texts only with rules that may be equal: a command line of thousands of
// rules would otherwise compare every pair of them character by character.
struct RuleKey {
    uint32_t hash;
    int32_t offset;
};
RuleKey *rule_keys;  // anchor
long rule_count;

// The rules' texts as the key maker last given makes them, in list order; made again once a
// rule is added or the maker changes.
char *rule_key_list;  // anchor
long rule_key_used;
RulesKey keys_of;
bool keys_made;

// Room for the key of any path a run matches: a key takes at most half as many bytes again
// as its text.
const int PATH_KEY_SIZE = 3072;

uint32_t upper_hash(const char *text)
{
    uint32_t h = 2166136261u;
    for (; *text; text++)
        h = (h ^ static_cast<unsigned char>(toupper(static_cast<unsigned char>(*text)))) * 16777619u;
    return h;
}

// ASCII letters compare ignoring case; other bytes exactly, since the keys of paths and rules
// hold the upper-case forms of every other letter already.
char ascii_upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same(char a, char b)
{
    return ascii_upper(a) == ascii_upper(b);
}

bool continues(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool only_stars(const char *rule)
{
    while (*rule == '*')
        rule++;
    return !*rule;
}

// Left to right from the start of the path; the path's terminator counts as one character.
bool match_plain(const char *rule, const char *path)
{
    for (;;) {
        if (!*rule)
            return true;
        char c = *path;
        bool character = *rule == '?';  // takes a character of several bytes whole
        if (character) {
            rule++;
        } else if (*rule == '*') {
            char n = rule[1];
            if (n == '*')
                rule++;
            else if (!n)
                return true;   // a final "*" takes whatever is left
            else if (same(c, n))
                rule += 2;
        } else {
            if (!same(*rule, c))
                return false;
            rule++;
        }
        if (!c)
            return only_stars(rule);
        path++;
        while (character && continues(*path))
            path++;
    }
}

// Right to left from the end of the path; tail holds no leading "*".
bool match_tail(const char *tail, const char *path)
{
    long t = static_cast<long>(strlen(tail)) - 1;
    long p = static_cast<long>(strlen(path)) - 1;
    for (;;) {
        if (t < 0)
            return true;
        if (p < 0)
            return false;
        char c = path[p--];
        char r = tail[t];
        if (r == '?') {
            while (continues(c) && p >= 0)
                c = path[p--];
            t--;
        } else if (r == '*') {
            // t is at least 1 here: the tail's first character is never a star.
            char n = tail[t - 1];
            if (n == '*')
                t--;
            else if (same(c, n))
                t -= 2;
        } else {
            if (!same(r, c))
                return false;
            t--;
        }
    }
}

}  // namespace

bool rules_match_one(const char *rule, const char *path)
{
    if (strncmp(rule, "...", 3) != 0)
        return match_plain(rule, path);
    const char *tail = rule + 3;
    while (*tail == '*')
        tail++;
    return match_tail(tail, path);
}

ErrorBlock *rules_init(void)
{
    mem_block_free(&rule_list);
    mem_block_free(&rule_keys);
    mem_block_free(&rule_key_list);
    rule_used = 0;
    rule_count = 0;
    keys_made = false;
    ErrorBlock *e = mem_block_grow(&rule_list, 1);
    if (!e)
        e = mem_block_grow(&rule_keys, static_cast<long>(sizeof(RuleKey)));
    return e;
}

void rules_clear(void)
{
    rule_used = 0;
    rule_count = 0;
    keys_made = false;
}

const char *rules_next(int *position)
{
    if (*position >= rule_used)
        return nullptr;
    const char *rule = rule_list + *position;
    *position += static_cast<int>(strlen(rule)) + 1;
    return rule;
}

bool rules_blank(const char *text)
{
    while (*text == ' ')
        text++;
    return !*text;
}

ErrorBlock *rules_add(const char *text)
{
    if (rules_blank(text))
        return error_from_number(ERR_BLANK_RULE);
    uint32_t hash = upper_hash(text);
    for (long i = 0; i < rule_count; i++) {
        if (rule_keys[i].hash == hash && strings_compare_ci(rule_list + rule_keys[i].offset, text) == 0)
            return nullptr;
    }
    long size = static_cast<long>(strlen(text)) + 1;
    long keys_size = (rule_count + 1) * static_cast<long>(sizeof(RuleKey));
    // On failure rule_used and rule_count are untouched, so the list is unchanged.
    ErrorBlock *e = mem_block_grow(&rule_list, rule_used + size);
    if (!e)
        e = mem_block_grow(&rule_keys, keys_size);
    if (!e) {
        memcpy(rule_list + rule_used, text, size);
        rule_keys[rule_count].hash = hash;
        rule_keys[rule_count].offset = static_cast<int32_t>(rule_used);
        rule_count++;
        rule_used += size;
        keys_made = false;
    }
    return e;
}

namespace {

[[nodiscard]] ErrorBlock *make_keys(RulesKey key)
{
    rule_key_used = 0;
    int position = 0;
    ErrorBlock *e = nullptr;
    while (const char *rule = rules_next(&position)) {
        long room = static_cast<long>(strlen(rule)) * 2 + 1;
        e = mem_block_grow(&rule_key_list, rule_key_used + room);
        if (!e)
            e = key(rule, rule_key_list + rule_key_used, static_cast<int>(room));
        if (e)
            return e;
        rule_key_used += static_cast<long>(strlen(rule_key_list + rule_key_used)) + 1;
    }
    keys_of = key;
    keys_made = true;
    return nullptr;
}

bool match_any(const char *list, long used, const char *path)
{
    for (long at = 0; at < used; at += static_cast<long>(strlen(list + at)) + 1) {
        if (rules_match_one(list + at, path))
            return true;
    }
    return false;
}

}  // namespace

bool rules_match(const char *path, RulesKey key)
{
    if (rule_count == 0)
        return false;  // no key is made for nothing to match
    char path_key[PATH_KEY_SIZE];
    // A key that cannot be made leaves the texts to match as they are.
    if (key && ((keys_made && keys_of == key) || !make_keys(key)) && !key(path, path_key, sizeof path_key))
        return match_any(rule_key_list, rule_key_used, path_key);
    return match_any(rule_list, rule_used, path);
}
