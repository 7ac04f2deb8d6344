// Parsing the command line into the settings, and the "-quit" run. Options are matched in
// table order, ignoring case; a value option takes the next argument whatever it is.
#include "app/cmdline.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/input_text.h"
#include "app/settings.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "toolkit/system/strings.h"

namespace {

enum OptionEffect {
    OPTION_QUIT,
    OPTION_PATH,         // text := value
    OPTION_LOG_PATH,     // text := value, and Log := 1 (even when the value is missing)
    OPTION_CLEAR_TEXT,   // text := empty
    OPTION_RULE,         // add the value as an ignore rule
    OPTION_CLEAR_RULES,
    OPTION_NUMBER,       // number := the value as a decimal integer
    OPTION_FLAG,         // number := flag_value
};

struct Option {
    const char *name;
    OptionEffect effect;
    char *text;
    int32_t *number;
    int32_t flag_value;
};

const Option options[] = {
    {"-quit", OPTION_QUIT, nullptr, nullptr, 0},
    {"-primary", OPTION_PATH, settings.primary, nullptr, 0},
    {"-secondary", OPTION_PATH, settings.secondary, nullptr, 0},
    {"-scrap", OPTION_PATH, settings.scrap, nullptr, 0},
    {"~scrap", OPTION_CLEAR_TEXT, settings.scrap, nullptr, 0},
    {"-log", OPTION_LOG_PATH, settings.log_file, &settings.log, 1},
    {"~rule", OPTION_CLEAR_RULES, nullptr, nullptr, 0},
    {"-rule", OPTION_RULE, nullptr, nullptr, 0},
    {"-timeres", OPTION_NUMBER, nullptr, &settings.time_res, 0},
    {"~log", OPTION_FLAG, nullptr, &settings.log, 0},
    {"-extra", OPTION_FLAG, nullptr, &settings.extra, 1},
    {"~extra", OPTION_FLAG, nullptr, &settings.extra, 0},
    {"-newer", OPTION_FLAG, nullptr, &settings.newer, 1},
    {"~newer", OPTION_FLAG, nullptr, &settings.newer, 0},
    {"-overwrite", OPTION_FLAG, nullptr, &settings.overwrite, 1},
    {"~overwrite", OPTION_FLAG, nullptr, &settings.overwrite, 0},
};

const Option *find_option(const char *argument)
{
    for (const Option &option : options) {
        if (strcmp_ci(argument, option.name) == 0)
            return &option;
    }
    return nullptr;
}

bool takes_value(OptionEffect effect)
{
    return effect == OPTION_PATH || effect == OPTION_LOG_PATH || effect == OPTION_RULE ||
           effect == OPTION_NUMBER;
}

// A path too long for its setting is refused rather than cut, since a cut path may name
// another directory; the setting keeps its value.
ErrorBlock *set_path(const Option *option, const char *value)
{
    if (strlen(value) >= SETTINGS_PATH_SIZE)
        return error_from_number_args(ERR_MAXSTRING, option->name);
    zstrncpy(option->text, value, SETTINGS_PATH_SIZE);
    return nullptr;
}

ErrorBlock *apply(const Option *option, const char *value, bool *quit)
{
    switch (option->effect) {
    case OPTION_QUIT:
        *quit = true;
        return nullptr;
    case OPTION_LOG_PATH:
    case OPTION_PATH:
        return set_path(option, value);
    case OPTION_CLEAR_TEXT:
        option->text[0] = 0;
        return nullptr;
    case OPTION_RULE:
        return rules_add(value);
    case OPTION_CLEAR_RULES:
        rules_clear();
        return nullptr;
    case OPTION_NUMBER:
        *option->number = input_number(value);
        return nullptr;
    case OPTION_FLAG:
        *option->number = option->flag_value;
        return nullptr;
    }
    return nullptr;
}

// Whether the last parse refused the command line, which then ran nothing.
bool parse_refused;

}  // namespace

ErrorBlock *cmdline_parse(int argc, char **argv, bool *quit_out)
{
    bool quit = false;
    ErrorBlock *result = nullptr;
    for (int i = 1; i < argc; i++) {
        const Option *option = find_option(argv[i]);
        if (!option) {
            result = error_from_number_args(ERR_BAD_ARGUMENT, argv[i]);
            continue;
        }
        if (option->effect == OPTION_LOG_PATH)
            *option->number = option->flag_value;
        const char *value = nullptr;
        if (takes_value(option->effect)) {
            if (i + 1 >= argc) {
                result = error_from_number_args(ERR_MISSING_PATH, argv[i]);
                continue;
            }
            value = argv[++i];
        }
        if (ErrorBlock *e = apply(option, value, &quit))
            result = e;
    }
    *quit_out = quit;
    parse_refused = result != nullptr;
    if (result || !quit)
        return result;
    return sync_run(settings.primary, settings.secondary, settings.scrap,
                    settings.log ? settings.log_file : nullptr, settings_run_options(),
                    settings.time_res);
}

int cmdline_exit_code(const ErrorBlock *result)
{
    if (!result)
        return QUIT_COMPLETE;
    if (parse_refused)
        return QUIT_BAD_COMMAND;
    return result->number == ERR_MIRROR_INCOMPLETE ? QUIT_INCOMPLETE : QUIT_ERROR;
}
