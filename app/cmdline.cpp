// Parsing the command line into the settings, and the "-quit" run. Options are matched in
// table order, ignoring case; a value option takes the next argument whatever it is. The line
// is checked whole before any option is carried out, and "-workspace" is carried out before
// the others.
#include "app/cmdline.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "app/input_text.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "engine/progress.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "toolkit/base/strings.h"
#include "toolkit/services/fs.h"
#include "toolkit/services/settings_store.h"
#include "toolkit/services/syscalls.h"

namespace {

enum OptionEffect {
    OPTION_QUIT,
    OPTION_PREVIEW,      // the "-quit" run is a Preview, written to the standard output
    OPTION_PATH,         // text := value
    OPTION_LOG_PATH,     // text := value, and Log := 1
    OPTION_CLEAR_TEXT,   // text := empty
    OPTION_RULE,         // add the value as an ignore rule
    OPTION_CLEAR_RULES,
    OPTION_TIME_RES,     // number := the value, a whole number from 0 to TIME_RES_MAX
    OPTION_FLAG,         // number := flag_value
    OPTION_WORKSPACE,    // open the stored workspace of that name, before every other option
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
    {"-preview", OPTION_PREVIEW, nullptr, nullptr, 0},
    {"-workspace", OPTION_WORKSPACE, nullptr, nullptr, 0},
    {"-primary", OPTION_PATH, settings.primary, nullptr, 0},
    {"-secondary", OPTION_PATH, settings.secondary, nullptr, 0},
    {"-scrap", OPTION_PATH, settings.scrap, nullptr, 0},
    {"~scrap", OPTION_CLEAR_TEXT, settings.scrap, nullptr, 0},
    {"-log", OPTION_LOG_PATH, settings.log_file, &settings.log, 1},
    {"~rule", OPTION_CLEAR_RULES, nullptr, nullptr, 0},
    {"-rule", OPTION_RULE, nullptr, nullptr, 0},
    {"-timeres", OPTION_TIME_RES, nullptr, &settings.time_res, 0},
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
        if (strings_compare_ci(argument, option.name) == 0)
            return &option;
    }
    return nullptr;
}

bool takes_value(OptionEffect effect)
{
    return effect == OPTION_PATH || effect == OPTION_LOG_PATH || effect == OPTION_RULE ||
           effect == OPTION_TIME_RES || effect == OPTION_WORKSPACE;
}

// Whether the option can be carried out with the value; the error names them.
ErrorBlock *check(const Option *option, const char *value)
{
    switch (option->effect) {
    case OPTION_PATH:
    case OPTION_LOG_PATH:
        // Refused rather than cut, since a cut path may name another directory.
        if (strlen(value) >= SETTINGS_PATH_SIZE)
            return error_from_number_args(ERR_MAXSTRING, option->name);
        return nullptr;
    case OPTION_RULE:
        if (rules_blank(value))
            return error_from_format(ERR_BLANK_RULE, "{EARGRULE}", option->name, value);
        return nullptr;
    case OPTION_TIME_RES: {
        int32_t number;
        if (input_text_time_res(value, &number))
            return error_from_format(ERR_BAD_VALUE, "{EARGTIMERES}", option->name, value,
                                     TIME_RES_MAX);
        return nullptr;
    }
    case OPTION_WORKSPACE:
        // Unknown, or stored with values that cannot be used: nothing of the line runs.
        return workspace_check(value);
    default:
        return nullptr;
    }
}

// Carries out a checked option. The settings it changes are marked as set, so that they
// replace a stored value that could not be read even when they equal what it left.
ErrorBlock *apply(const Option *option, const char *value)
{
    switch (option->effect) {
    case OPTION_LOG_PATH:
        *option->number = option->flag_value;
        settings_store_mark_set(option->number);
        [[fallthrough]];
    case OPTION_PATH:
        strings_copy(option->text, value, SETTINGS_PATH_SIZE);
        break;
    case OPTION_CLEAR_TEXT:
        option->text[0] = 0;
        break;
    case OPTION_RULE:
        return rules_add(value);
    case OPTION_CLEAR_RULES:
        rules_clear();
        return nullptr;
    case OPTION_TIME_RES:
        (void)input_text_time_res(value, option->number);  // checked: it takes the value
        break;
    case OPTION_FLAG:
        *option->number = option->flag_value;
        break;
    case OPTION_WORKSPACE:
        return workspace_open(value);
    case OPTION_QUIT:
    case OPTION_PREVIEW:
        return nullptr;
    }
    settings_store_mark_set(option->text ? static_cast<void *>(option->text) : option->number);
    return nullptr;
}

// What a walk through the arguments does: check every option, or carry out the workspace
// options, or carry out the others.
enum WalkPass { WALK_CHECK, WALK_WORKSPACES, WALK_OTHERS };

// Whether the line asks for a Preview.
bool preview_asked;

// Goes through the arguments, checking or carrying out the options of the pass, and notes
// "-quit", "-preview" and "-workspace". Returns the last error raised.
ErrorBlock *walk(int argc, char **argv, WalkPass pass, bool *quit, bool *workspace)
{
    ErrorBlock *result = nullptr;
    for (int i = 1; i < argc; i++) {
        const Option *option = find_option(argv[i]);
        if (!option) {
            result = error_from_number_args(ERR_BAD_ARGUMENT, argv[i]);
            continue;
        }
        if (option->effect == OPTION_QUIT)
            *quit = true;
        if (option->effect == OPTION_WORKSPACE)
            *workspace = true;
        if (option->effect == OPTION_PREVIEW)
            preview_asked = true;
        const char *value = nullptr;
        if (takes_value(option->effect)) {
            if (i + 1 >= argc) {
                result = error_from_number_args(ERR_MISSING_PATH, argv[i]);
                continue;
            }
            value = argv[++i];
        }
        if (pass != WALK_CHECK && (option->effect == OPTION_WORKSPACE) != (pass == WALK_WORKSPACES))
            continue;
        if (ErrorBlock *e = pass == WALK_CHECK ? check(option, value) : apply(option, value))
            result = e;
    }
    return result;
}

// Whether the last parse refused the command line, which then ran nothing.
bool parse_refused;

// The report of a "-quit" Preview goes to the standard output as it is; a program started
// without one writes nothing, and its exit code still tells how the Synchronise would end.
ErrorBlock *print_report(const char *path)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!out || out == INVALID_HANDLE_VALUE)
        return nullptr;
    FsHandle report = nullptr;
    ErrorBlock *e = fs_open_raw(path, 'r', &report);
    if (e)
        return e;
    char buffer[4096];
    for (uint32_t got = sizeof buffer; !e && got == sizeof buffer;) {
        e = fs_read_some(report, buffer, sizeof buffer, &got);
        DWORD written = 0;
        if (!e && got)
            e = xWriteFile(out, buffer, got, &written, nullptr);
    }
    return fs_close(report, e);
}

// The "-quit" run: a Synchronise, or its Preview on the standard output.
ErrorBlock *quit_run(void)
{
    if (!preview_asked)
        return settings_run(&settings, false);
    ReportOpener opener = progress_set_opener(print_report);
    ErrorBlock *e = settings_run_preview(&settings);
    progress_set_opener(opener);
    return e;
}

}  // namespace

ErrorBlock *cmdline_parse(int argc, char **argv, bool *quit_out)
{
    // The whole line is checked before any of it is carried out: a refused line changes
    // nothing, so nothing of it is stored either.
    // A workspace is opened first, so that the other options change its set-up.
    bool quit = false;
    bool workspace = false;
    preview_asked = false;
    ErrorBlock *result = walk(argc, argv, WALK_CHECK, &quit, &workspace);
    // A Preview is of the run "-quit" makes; alone it would do nothing.
    if (!result && preview_asked && !quit)
        result = error_from_format(ERR_BAD_ARGUMENT, "{EPREVIEWQUIT}");
    if (!result)
        result = walk(argc, argv, WALK_WORKSPACES, &quit, &workspace);
    if (!result)
        result = walk(argc, argv, WALK_OTHERS, &quit, &workspace);
    *quit_out = quit;
    parse_refused = result != nullptr;
    if (result || !quit)
        return result;
    // Without "-workspace", the run would be of the set-up of no workspace, not of the one
    // that was current and could not be opened.
    if (ErrorBlock *unopened = workspace_unopened(); unopened && !workspace)
        return unopened;
    // A stored setting that could not be read leaves a value the user never chose, such as
    // no scrap directory: the run would delete what it should keep.
    if (ErrorBlock *unread = settings_store_unread())
        return unread;
    return quit_run();
}

int cmdline_exit_code(const ErrorBlock *result)
{
    if (!result)
        return QUIT_COMPLETE;
    if (parse_refused)
        return QUIT_BAD_COMMAND;
    return result->number == ERR_MIRROR_INCOMPLETE ? QUIT_INCOMPLETE : QUIT_ERROR;
}
