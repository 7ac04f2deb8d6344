// The run driver: splits the three directory lists into pairs, and before any pair runs
// checks the lists, resolves every pair's roots (a bare drive as its root) and refuses roots
// that are one directory or lie inside one another, within a pair or across pairs; then, pair
// by pair, sets the roots into the run record, writes the log file's header and footer blocks
// and the compare report's head lines, and lets the comparison walk the pair. The report is
// opened through the report hook (progress.h) when a Compare run ends.
#include "engine/run.h"

#include <cstring>

#include "engine/actions.h"
#include "engine/compare.h"
#include "engine/copiers.h"
#include "engine/preview.h"
#include "engine/progress.h"
#include "engine/scan.h"
#include "engine/tree.h"
#include "toolkit/base/memory.h"
#include "toolkit/base/strings.h"
#include "toolkit/base/timefmt.h"

RunState run_state;

namespace {

// The first failure of a report write is kept; later ones add nothing.
void note_report_error(Run *run, const ErrorBlock *e)
{
    if (e && !run->report_error.set) {
        run->report_error.set = true;
        run->report_error.error = *e;
    }
}

// Takes the characters up to the next "|" (consumed) or the end of *list into component; a
// used-up list gives the empty text. A component too long for the run record is an error
// rather than cut, since a cut path may name another directory.
[[nodiscard]] ErrorBlock *next_component(const char **list, char *component)
{
    const char *start = *list ? *list : "";
    size_t length = strcspn(start, "|");
    *list = start[length] ? start + length + 1 : start + length;
    if (length >= RUN_PATH_SIZE) {
        component[0] = 0;
        return error_from_number_args(ERR_MAXSTRING, "sync_run");
    }
    memcpy(component, start, length);
    component[length] = 0;
    return nullptr;
}

[[nodiscard]] ErrorBlock *write_now_line(const Run *run, FilingStream *stream, const char *label)
{
    char now[TIME_TEXT_SIZE];
    run->filing->now(now);
    return filing_line(run->filing, stream, "%s%s", label, now);
}

[[nodiscard]] ErrorBlock *open_report(Run *run)
{
    ErrorBlock *e = run->filing->report_path(&run_state.report_slot, run->report_path,
                                                  sizeof run->report_path);
    if (!e)
        e = run->filing->stream_open(run->report_path, 'w', &run->report);
    return e;
}

// The length of a full path without its trailing backslashes, keeping the one of a drive's
// root: "C:\" holds everything on the drive, "C:" names a current directory.
size_t significant_length(const char *path)
{
    size_t length = strlen(path);
    while (length > 0 && path[length - 1] == '\\' && !(length == 3 && path[1] == ':'))
        length--;
    return length;
}

// The three roots of a pair, by position in the tables below.
enum {
    ROOT_PRIMARY,
    ROOT_SECONDARY,
    ROOT_SCRAP,
    ROOT_COUNT,
};

// The words that name a root in an error.
const struct {
    const char *title;
    const char *name;
    const char *object;
} root_words[ROOT_COUNT] = {{"Primary", "primary", "primary directory"},
                            {"Secondary", "secondary", "secondary directory"},
                            {"Scrap", "scrap", "scrap directory"}};

// A pair: its components as the user gave them (an empty scrap: none), its roots resolved to
// full paths (empty until resolved), and the directory each root names as the system resolves
// it, through links, mapped drives, short names and the "\\?\" form. Roots are compared by
// the last, so that one directory under two names is known as one; errors name the second.
struct Pair {
    char given[ROOT_COUNT][RUN_PATH_SIZE];
    char root[ROOT_COUNT][RUN_PATH_SIZE];
    char identity[ROOT_COUNT][RUN_PATH_SIZE];
};

// A drive and a colon not followed by a separator ("E:", "E:Data") name, for the system, a
// place under that drive's current directory. A root is never one: a bare drive is its root,
// as joining a name to it always gave, so the separator is put in.
[[nodiscard]] ErrorBlock *drive_rooted(char *path, int size)
{
    bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    if (!letter || path[1] != ':' || path[2] == '\\' || path[2] == '/')
        return nullptr;
    size_t length = strlen(path);
    if (length + 2 > static_cast<size_t>(size))
        return fs_too_long(path);
    memmove(path + 3, path + 2, length - 1);
    path[2] = '\\';
    return nullptr;
}

// The engine acts on the objects inside the trees literally, so path variables and a
// shortcut are resolved here, once per root, and the result made a full path: ".", "..",
// "/" and relative names then name each directory in one way only.
[[nodiscard]] ErrorBlock *resolve_path(const Run *run, const char *name, char *path)
{
    char work[RUN_PATH_SIZE];
    ErrorBlock *e = run->filing->canonicalise(name, work, sizeof work);
    if (!e)
        e = drive_rooted(work, sizeof work);
    if (!e)
        e = run->filing->full_path(work, path, RUN_PATH_SIZE);
    if (e)
        path[0] = 0;
    return e;
}

// A path as an error names it: braces doubled, a long one cut in its middle, so that the
// reason after it still fits the text.
struct ShownPath {
    char text[fs_shown_size(60, 100)];
};

ShownPath shown_path(const char *path)
{
    ShownPath shown;
    fs_shown_name(path, 60, 100, shown.text);
    return shown;
}

// An error met on an object, worded so that it names the object and what it is to the run;
// the reason, the system's message for a system error, follows the colon. The error keeps
// its number.
[[nodiscard]] ErrorBlock *object_error(const Run *run, const char *object, const char *path, const char *problem,
                         const ErrorBlock *cause)
{
    char reason[sizeof cause->text];
    run->filing->reason(cause, reason, sizeof reason);
    return error_from_format(cause->number, "The %s %s %s: %s", object, shown_path(path).text,
                             problem, reason);
}

// A root must be a directory, and the primary must be there: the run would otherwise find
// out only after it has made the secondary, and in the words of the system.
[[nodiscard]] ErrorBlock *root_present(const Run *run, int kind, const char *root)
{
    const char *object = root_words[kind].object;
    ObjectInfo info;
    if (ErrorBlock *e = run->filing->read_info(root, &info))
        return object_error(run, object, root, "cannot be used", e);
    if (info.type == OBJECT_NOTHING && kind == ROOT_PRIMARY)
        return error_from_format(0, "The %s %s does not exist.", object, shown_path(root).text);
    if (info.type != OBJECT_NOTHING && info.type != OBJECT_DIRECTORY)
        return error_from_format(0, "The %s %s is a file, not a directory.", object,
                                 shown_path(root).text);
    return nullptr;
}

// Resolves the pair's roots and the directories they name.
[[nodiscard]] ErrorBlock *resolve_roots(const Run *run, Pair &pair)
{
    ErrorBlock *e = nullptr;
    for (int kind = 0; kind < ROOT_COUNT && !e; kind++) {
        if (!pair.given[kind][0])
            continue;
        e = resolve_path(run, pair.given[kind], pair.root[kind]);
        if (!e)
            e = run->filing->final_path(pair.root[kind], pair.identity[kind], RUN_PATH_SIZE);
        if (e) {
            const char *root = pair.root[kind][0] ? pair.root[kind] : pair.given[kind];
            return object_error(run, root_words[kind].object, root, "cannot be used", e);
        }
    }
    return e;
}

// Checks each of the pair's roots with root_present.
[[nodiscard]] ErrorBlock *roots_present(const Run *run, const Pair &pair)
{
    ErrorBlock *e = nullptr;
    for (int kind = 0; kind < ROOT_COUNT && !e; kind++) {
        if (pair.given[kind][0])
            e = root_present(run, kind, pair.root[kind]);
    }
    return e;
}

// A root of the run and where it stands: its pair's position in the lists, from 1.
struct Root {
    int pair;
    int kind;
    const char *path;
    const char *identity;
};

Root root_of(const Pair *pairs, int pair, int kind)
{
    return Root{pair + 1, kind, pairs[pair].root[kind], pairs[pair].identity[kind]};
}

// Two roots must not be the same directory and neither may hold the other: a run would walk
// into its own output, move into a scrap directory what it is comparing, or, across pairs,
// one pair would replace or delete what another has made or saved. Roots of two pairs are
// named with their pairs' positions.
[[nodiscard]] ErrorBlock *roots_apart(const Run *run, const Root &a, const Root &b)
{
    const Root *inner = &a;
    const Root *outer = &b;
    PathNesting nesting = run_path_nesting(a.identity, b.identity, run->filing);
    if (nesting == PATH_APART) {
        inner = &b;
        outer = &a;
        nesting = run_path_nesting(b.identity, a.identity, run->filing);
    }
    if (nesting == PATH_APART)
        return nullptr;
    bool one_pair = a.pair == b.pair;
    if (nesting == PATH_SAME && one_pair && run_path_nesting(a.path, b.path, run->filing) == PATH_SAME)
        return error_from_format(0, "%s and %s are the same directory: %s",
                                 root_words[a.kind].title, root_words[b.kind].name, a.path);
    char inner_pair[24] = "";
    char outer_pair[24] = "";
    if (!one_pair) {
        // A number: it fits.
        (void)strings_format(sizeof inner_pair, nullptr, inner_pair, " of pair %d", inner->pair);
        // A number: it fits.
        (void)strings_format(sizeof outer_pair, nullptr, outer_pair, " of pair %d", outer->pair);
    }
    const char *format = nesting == PATH_SAME
                             ? "%s directory %s%s and %s directory %s%s are the same directory"
                             : "%s directory %s%s lies inside %s directory %s%s";
    return error_from_format(0, format, root_words[inner->kind].title, inner->path, inner_pair,
                             root_words[outer->kind].name, outer->path, outer_pair);
}

// The roots of pair j apart from each other and from those of every pair before it. Two
// pairs may share a primary, or have one inside the other, while no option copies anything
// back to the primary: then neither writes there.
[[nodiscard]] ErrorBlock *check_roots(const Run *run, const Pair *pairs, int j)
{
    static const int within[][2] = {
        {ROOT_PRIMARY, ROOT_SECONDARY}, {ROOT_SCRAP, ROOT_PRIMARY}, {ROOT_SCRAP, ROOT_SECONDARY}};
    bool primaries_written = (run->newer || run->extra) && !run->compare;
    ErrorBlock *e = nullptr;
    for (const int *two : within) {
        if (!e && pairs[j].given[two[0]][0])
            e = roots_apart(run, root_of(pairs, j, two[0]), root_of(pairs, j, two[1]));
    }
    for (int i = 0; i < j && !e; i++) {
        for (int mine = 0; mine < ROOT_COUNT && !e; mine++) {
            for (int theirs = 0; theirs < ROOT_COUNT && !e; theirs++) {
                bool both_primary = mine == ROOT_PRIMARY && theirs == ROOT_PRIMARY;
                if (!pairs[j].given[mine][0] || !pairs[i].given[theirs][0]
                    || (both_primary && !primaries_written))
                    continue;
                e = roots_apart(run, root_of(pairs, j, mine), root_of(pairs, i, theirs));
            }
        }
    }
    return e;
}

// A root as the log's header names it: resolved, or as given when it could not be.
const char *shown_root(const char *resolved, const char *given)
{
    return resolved[0] ? resolved : given;
}

// Reads what is at the log file's path into *info: a directory there is refused.
[[nodiscard]] ErrorBlock *log_not_directory(const Run *run, ObjectInfo *info)
{
    info->type = OBJECT_NOTHING;
    ErrorBlock *e = run->filing->read_info(run->log_path, info);
    if (!e && info->type == OBJECT_DIRECTORY)
        return error_from_format(0, "The log file %s is a directory.",
                                 shown_path(run->log_path).text);
    return e;
}

// A Preview writes no log, and refuses what the Synchronise's open would refuse for certain:
// a log file that is a directory, one there that cannot be opened for writing (it is opened
// and closed again, which changes nothing in it), or one whose directory is not there.
[[nodiscard]] ErrorBlock *check_log_file(const Run *run)
{
    ObjectInfo info;
    ErrorBlock *e = log_not_directory(run, &info);
    FilingStream *log = nullptr;
    if (!e && info.type == OBJECT_FILE)
        e = run->filing->stream_open(run->log_path, 'u', &log);
    if (log)
        e = run->filing->stream_close(log, nullptr);
    if (e && info.type != OBJECT_DIRECTORY)
        e = object_error(run, "log file", run->log_path, "cannot be written", e);
    if (e || info.type == OBJECT_FILE)
        return e;
    char directory[RUN_PATH_SIZE];
    strcpy(directory, run->log_path);
    char *leaf = strrchr(directory, '\\');
    if (!leaf)
        return nullptr;
    leaf[leaf == directory || (leaf == directory + 2 && directory[1] == ':') ? 1 : 0] = 0;
    e = run->filing->read_info(directory, &info);
    if (!e && info.type != OBJECT_DIRECTORY)
        e = error_from_format(0, "The log file %s cannot be written: its directory is not there.",
                              shown_path(run->log_path).text);
    return e;
}

// Opens the log file and writes the first line of the pair's header: added to the end of the
// log, or, for the first pair of a run that does not append, replacing it. The old log is
// emptied only by an open that succeeds, so a log that cannot be opened keeps what it held.
[[nodiscard]] ErrorBlock *open_log_file(Run *run)
{
    ObjectInfo info;
    ErrorBlock *e = log_not_directory(run, &info);
    if (e && info.type == OBJECT_DIRECTORY)
        return e;
    bool adding = run->log_append || run->log_begun;
    if (!e)
        e = run->filing->stream_open(run->log_path, adding ? 'u' : 'w', &run->log);
    if (e)
        return object_error(run, "log file", run->log_path, "cannot be written", e);
    run->log_begun = true;
    // Each line is in the file before the action it names is taken, so that a run killed
    // part-way leaves a log that names everything it did.
    run->filing->stream_write_through(run->log);
    if (adding && info.type != OBJECT_NOTHING)
        run->filing->stream_seek(run->log, static_cast<int32_t>(info.length));
    return write_now_line(run, run->log, "Twinfolds at ");
}

// A Preview writes the pair's block into its report, whose head has the time, and leaves the
// log file as it is; the trees show it as the Synchronise, which has opened it, finds them.
// Its first pair checks the log as the Synchronise's first open would; later pairs find the
// log the Synchronise has made by then.
[[nodiscard]] ErrorBlock *preview_block(Run *run)
{
    if (run->log_path[0] && !run->log_begun) {
        if (ErrorBlock *e = check_log_file(run))
            return e;
        preview_note_log(run->log_path);
        run->log_begun = true;
    }
    run->log = run->report;
    return nullptr;
}

// Opens the log and writes the pair's header. A log that cannot be opened or written is named
// in the error.
[[nodiscard]] ErrorBlock *open_log(Run *run, const Pair &pair)
{
    ErrorBlock *e = run->preview ? preview_block(run) : open_log_file(run);
    if (e && !run->log)
        return e;
    // The roots as the action lines name them: the directories the run acts on.
    for (int kind = 0; kind < ROOT_COUNT && !e; kind++) {
        if (kind != ROOT_SCRAP || pair.given[kind][0])
            e = filing_line(run->filing, run->log, "%s %s", root_words[kind].title,
                            shown_root(pair.root[kind], pair.given[kind]));
    }
    // Only a pair that runs has chosen its folder; a refused one has none.
    if (!e && run->scrap_history && run->scrap_root[0])
        e = filing_line(run->filing, run->log, "Scrap folder %s", run->scrap_root);
    if (!e)
        e = run->filing->stream_write(run->log, "\r\n\r\n", 4);
    if (e && !run->preview)
        e = object_error(run, "log file", run->log_path, "cannot be written", e);
    return e;
}

// The text with each run of line ends in it made one space (a system's message ends its
// sentence with CR LF before the call's name), in place.
const char *one_line(char *text)
{
    char *out = text;
    for (const char *in = text; *in; in++) {
        if (*in != '\r' && *in != '\n')
            *out++ = *in;
        else if (out > text && out[-1] != ' ')
            *out++ = ' ';
    }
    *out = 0;
    return text;
}

// The end of a Preview's report: what the Synchronise would have done, counted as its
// status line counts it.
[[nodiscard]] ErrorBlock *write_counts(const Run *run)
{
    const ProgressCounts &c = progress_counts;
    return filing_line(run->filing, run->report,
                       "\r\nWould copy %u files (%llu bytes), move %u objects to scrap, delete %u and "
                       "leave %u alone.",
                       c.copied, static_cast<unsigned long long>(c.bytes), c.scrapped, c.removed,
                       c.left_alone);
}

// The report of a run that ended with an error ends with it, so that it does not read as
// complete or as finding no differences. Returns the error, held here: a failing write may
// refill the shared block e lives in.
[[nodiscard]] ErrorBlock *report_stopped(Run *run, ErrorBlock *e)
{
    static ErrorBlock stopped;
    e = error_hold(&stopped, e);
    ErrorBlock text = *e;  // made one line for the report
    note_report_error(run, filing_line(run->filing, run->report, "Compare stopped: %s",
                                       one_line(text.text)));
    return e;
}

// Writes the footer and closes the log, keeping the pair's first error. A pair that ended
// with an error, or whose mirror is incomplete, says so in the block's last line, so that
// the log tells it from a pair that completed.
[[nodiscard]] ErrorBlock *close_log(Run *run, ErrorBlock *e)
{
    static ErrorBlock held;  // a failing footer write may refill the shared block e lives in
    e = error_hold(&held, e);
    // The error goes on as the footer names it, on one line.
    ErrorBlock *footer = e ? filing_line(run->filing, run->log, "error:%s", one_line(e->text)) : nullptr;
    if (!footer)
        footer = run->filing->stream_write(run->log, "\r\n\r\n", 4);
    if (!e)
        e = footer;
    // A Preview's report stays open for the next pair.
    if (!run->preview)
        e = run->filing->stream_close(run->log, e);
    run->log = nullptr;
    return e;
}

// The block of a pair refused before it started: its header and the refusal. A log that
// cannot be written leaves the refusal as the result.
[[nodiscard]] ErrorBlock *log_refused(Run *run, const Pair &pair, ErrorBlock *e)
{
    static ErrorBlock refusal;  // the log's calls may refill the shared block
    e = error_hold(&refusal, e);
    (void)open_log(run, pair);  // the refusal is the result, written or not
    if (run->log)
        (void)close_log(run, e);  // likewise
    return e;
}

// The primary is looked at before the secondary root is made: a pair that cannot run makes
// nothing.
[[nodiscard]] ErrorBlock *compare_pair(Run *run)
{
    // What an interrupted run left in these trees goes before anything is looked at.
    ErrorBlock *e = run->compare ? nullptr : actions_clear_partials(run);
    if (!e)
        e = scan_primary_not_empty(run);
    if (!e)
        e = run->filing->create_path(run->secondary_root, true, false);
    if (e)
        return e;
    int32_t root = -1;
    e = scan_root(run, run->secondary_root, &root);
    if (!e)
        e = compare_walk_tree(run, root);
    if (root >= 0)
        tree_root_free(&run->trees, root);
    return e;
}

// The most folders of one second a scrap directory is looked through for a free name.
const int SCRAP_FOLDER_TRIES = 1000;

// With scrap history, the pair's scrap goes into a folder of the scrap directory named by
// the run's time, numbered " (2)" and on when that name is taken (two runs in one second, or
// an object made there by hand), so that nothing an earlier run kept is replaced or merged
// into. Only the name is chosen here: the first move into scrap makes the folder, so that a
// run that keeps nothing leaves nothing.
[[nodiscard]] ErrorBlock *choose_scrap_folder(Run *run, const char *stamp)
{
    char directory[RUN_PATH_SIZE];
    strcpy(directory, run->scrap_root);
    for (int number = 1; number <= SCRAP_FOLDER_TRIES; number++) {
        char name[TIME_TEXT_SIZE + 16];
        ErrorBlock *e = number == 1 ? strings_copy_checked(name, stamp, sizeof name)
                                    : strings_format(sizeof name, nullptr, name, "%s (%d)", stamp, number);
        if (!e)
            e = fs_join(run->scrap_root, RUN_PATH_SIZE, directory, name);
        if (!e)
            e = fs_name_fits(run->scrap_root);
        ObjectInfo info;
        if (!e)
            e = run->filing->read_info_raw(run->scrap_root, &info);
        if (e)
            return object_error(run, "scrap directory", directory, "cannot be used", e);
        if (info.type == OBJECT_NOTHING)
            return nullptr;
    }
    return error_from_format(0, "The scrap directory %s holds %d folders named %s: move them away.",
                             shown_path(directory).text, SCRAP_FOLDER_TRIES, stamp);
}

[[nodiscard]] ErrorBlock *run_pair(Run *run, const Pair &pair, bool logging, const char *stamp)
{
    strcpy(run->primary_given, pair.given[ROOT_PRIMARY]);
    strcpy(run->primary_root, pair.root[ROOT_PRIMARY]);
    strcpy(run->secondary_root, pair.root[ROOT_SECONDARY]);
    strcpy(run->scrap_root, pair.root[ROOT_SCRAP]);
    strcpy(run->scrap_directory, pair.root[ROOT_SCRAP]);
    if (run->scrap_history && run->scrap_root[0] && !run->compare) {
        if (ErrorBlock *e = choose_scrap_folder(run, stamp)) {
            run->scrap_root[0] = 0;  // the header names no folder
            return logging ? log_refused(run, pair, e) : e;
        }
    }
    if (run->compare) {
        note_report_error(run, filing_line(run->filing, run->report, "Primary %s", run->primary_root));
        note_report_error(run, filing_line(run->filing, run->report, "Secondary %s", run->secondary_root));
        note_report_error(run, run->filing->stream_write(run->report, "\r\n", 2));
    }
    run->left_alone = 0;
    int32_t reported_from = run->report ? run->filing->stream_position(run->report) : 0;
    ErrorBlock *e = logging ? open_log(run, pair) : nullptr;
    if (!e)
        e = compare_pair(run);
    // A pair with nothing to report says so, so that its block does not read as cut short.
    if (!e && run->compare && run->filing->stream_position(run->report) == reported_from)
        note_report_error(run, filing_line(run->filing, run->report, "No differences."));
    // Names left alone make the pair incomplete, not failed: later pairs still run.
    bool incomplete = !e && run->left_alone > 0 && !run->compare;
    if (incomplete)
        e = error_from_number(ERR_MIRROR_INCOMPLETE);
    if (run->log)
        e = close_log(run, e);
    if (incomplete && e && e->number == ERR_MIRROR_INCOMPLETE) {
        run->incomplete = true;
        e = nullptr;
    }
    return e;
}

// The number of entries of a "|" list: none in the empty text.
int entry_count(const char *list)
{
    if (!list || !*list)
        return 0;
    int count = 1;
    for (const char *p = list; *p; p++)
        count += *p == '|';
    return count;
}

// Fills the pairs' components from the lists, by position; a used-up list gives empty ones.
// *at_out is the pair of a component too long for the run record.
[[nodiscard]] ErrorBlock *split_lists(const char *const lists[ROOT_COUNT], Pair *pairs, int count, int *at_out)
{
    const char *rest[ROOT_COUNT] = {lists[ROOT_PRIMARY], lists[ROOT_SECONDARY], lists[ROOT_SCRAP]};
    for (int i = 0; i < count; i++) {
        *at_out = i;
        for (int kind = 0; kind < ROOT_COUNT; kind++) {
            if (ErrorBlock *e = next_component(&rest[kind], pairs[i].given[kind]))
                return e;
        }
    }
    return nullptr;
}

// The primary and secondary lists must each name a directory, hold no empty entry and have
// as many entries as each other: an empty entry would end the run there, and a list's end
// found in the middle of the run would leave it half done. The scrap list may be shorter and
// may hold empty entries: those pairs have no scrap directory. *at_out is the pair whose
// block in the log tells the refusal.
[[nodiscard]] ErrorBlock *check_lists(const Pair *pairs, const int counts[2], int *at_out)
{
    *at_out = 0;
    for (int kind = ROOT_PRIMARY; kind <= ROOT_SECONDARY; kind++) {
        bool set = false;
        for (int i = 0; i < counts[kind]; i++)
            set = set || pairs[i].given[kind][0];
        if (!set)
            return error_from_format(0, "No %s directory is set", root_words[kind].name);
    }
    for (int i = 0; i < counts[ROOT_PRIMARY] || i < counts[ROOT_SECONDARY]; i++) {
        *at_out = i;
        for (int kind = ROOT_PRIMARY; kind <= ROOT_SECONDARY; kind++) {
            if (i < counts[kind] && !pairs[i].given[kind][0])
                return error_from_format(0, "Entry %d of the %s path is empty", i + 1,
                                         root_words[kind].name);
        }
        if (i == counts[ROOT_PRIMARY])
            return error_from_format(0, "Primary path has fewer entries than secondary");
        if (i == counts[ROOT_SECONDARY])
            return error_from_format(0, "Secondary path has fewer entries than primary");
    }
    return nullptr;
}

// Everything that would refuse the run is found before any pair runs, so that a refused run
// changes nothing: the lists, every pair's roots and how they lie against each other. The
// refused pair's block in the log says why.
[[nodiscard]] ErrorBlock *run_pairs(Run *run, const char *const lists[ROOT_COUNT], bool logging)
{
    const int counts[2] = {entry_count(lists[ROOT_PRIMARY]), entry_count(lists[ROOT_SECONDARY])};
    int count = counts[0] > counts[1] ? counts[0] : counts[1];
    if (count == 0)
        count = 1;  // the pair whose block tells that nothing is set
    Pair *pairs = nullptr;
    ErrorBlock *e = mem_alloc(&pairs, static_cast<long>(count * sizeof(Pair)));
    if (e)
        return e;
    int at = 0;
    e = split_lists(lists, pairs, count, &at);
    if (!e)
        e = check_lists(pairs, counts, &at);
    for (int i = 0; i < count && !e; i++) {
        at = i;
        e = resolve_roots(run, pairs[i]);
        if (!e)
            e = check_roots(run, pairs, i);
        if (!e)
            e = roots_present(run, pairs[i]);
    }
    // A Preview writes the pairs' blocks into its report, as the log would have them.
    bool blocks = logging || run->preview;
    if (e && blocks)
        e = log_refused(run, pairs[at], e);
    // Every pair's scrap folder of this run has the one time in its name.
    char stamp[TIME_TEXT_SIZE] = "";
    if (!e && run->scrap_history)
        run->filing->now_sortable(stamp);
    for (int i = 0; i < count && !e; i++)
        e = run_pair(run, pairs[i], blocks, stamp);
    mem_free(&pairs);
    // Without a log nothing else names what was left alone: the first object is named.
    if (!e && run->incomplete && logging)
        e = error_from_number(ERR_MIRROR_INCOMPLETE);
    else if (!e && run->incomplete)
        e = error_from_format(ERR_MIRROR_INCOMPLETE, "{EINCOMPLETE1}",
                              shown_path(run->first_left_alone).text,
                              run->first_left_reason);
    return e;
}

}  // namespace

PathNesting run_path_nesting(const char *path, const char *directory, const Filing *filing)
{
    // A key takes at most half as many bytes again as its path; a path whose key cannot be
    // made compares as it is.
    char path_key[RUN_PATH_SIZE * 3 / 2 + 1];
    char directory_key[sizeof path_key];
    if (filing && !filing->name_key(path, path_key, sizeof path_key) &&
        !filing->name_key(directory, directory_key, sizeof directory_key)) {
        path = path_key;
        directory = directory_key;
    }
    size_t inner = significant_length(path);
    size_t outer = significant_length(directory);
    if (outer == 0 || inner < outer || strings_compare_ci_n(path, directory, static_cast<int>(outer)) != 0)
        return PATH_APART;
    if (inner == outer)
        return PATH_SAME;
    // Whole components only: C:\AB is not inside C:\A.
    if (directory[outer - 1] == '\\' || path[outer] == '\\')
        return PATH_INSIDE;
    return PATH_APART;
}

ErrorBlock *run_ignored(const Run *run, const char *path)
{
    return run->log ? filing_line(run->filing, run->log, "ignore:%s", path) : nullptr;
}

void run_init(Run *run, const Filing *filing, RunOptions options, int32_t time_resolution)
{
    memset(run, 0, sizeof *run);
    run->filing = filing;
    run->newer = (options & RUN_NEWER) != 0;
    run->extra = (options & RUN_EXTRA) != 0;
    run->overwrite = (options & RUN_OVERWRITE) != 0;
    run->compare = (options & RUN_COMPARE) != 0;
    run->preview = (options & RUN_PREVIEW) != 0;
    run->scrap_history = (options & RUN_SCRAP_HISTORY) != 0;
    run->log_append = (options & RUN_APPEND) != 0;
    run->time_resolution = time_resolution;
}

void run_free(Run *run)
{
    copiers_end(run);
    mem_free(&run->chunks);
    tree_release(&run->trees);
    scan_listing_free(&run->listing);
}

namespace {

// The run of run_lists, through the filing of the run.
[[nodiscard]] ErrorBlock *run_through(Run *run, const char *primary_list, const char *secondary_list,
                                      const char *scrap_list, const char *log_path)
{
    // An empty log file name counts as none: there is no file to write to.
    bool logging = log_path && log_path[0];
    ErrorBlock *e = tree_init(&run->trees);
    if (e)
        return e;
    // Resolved like the roots, so that the actions recognise the log inside a tree.
    if (logging)
        e = resolve_path(run, log_path, run->log_path);
    if (e)
        return object_error(run, "log file", log_path, "cannot be used", e);
    run_state.time_resolution = run->time_resolution;
    run->loss_agreed = false;
    run->log_begun = false;
    run->report_error.set = false;
    bool reporting = run->compare || run->preview;
    if (reporting) {
        e = open_report(run);
        if (e)
            return e;
        note_report_error(run, write_now_line(run, run->report,
                                              run->compare ? "Compare at " : "Preview at "));
    }

    run->incomplete = false;
    run->first_left_alone[0] = 0;
    run->scrap_root[0] = 0;  // until a pair sets its own
    const char *const lists[ROOT_COUNT] = {primary_list, secondary_list, scrap_list};
    bool recording = !run->compare && run_state.partials_key[0];
    if (recording)
        e = run->filing->partials_open(run_state.partials_key);
    progress_run_begin(run->filing);
    if (!e)
        e = run_pairs(run, lists, logging);
    copiers_end(run);
    progress_run_end();
    if (recording)
        e = run->filing->partials_close(e);
    if (run->preview)
        note_report_error(run, write_counts(run));

    if (reporting) {
        // A Preview's error ends the block of the pair it stopped, as in the log.
        if (e && run->compare)
            e = report_stopped(run, e);
        if (!e && run->report_error.set)
            e = &run->report_error.error;
        e = run->filing->stream_close(run->report, e);
        run->report = nullptr;
        // Opened after a failure too: what was found so far is shown.
        ErrorBlock *opened = progress_open_report(run->report_path);
        if (!e)
            e = opened;
    }
    return e;
}

}  // namespace

ErrorBlock *run_lists(Run *run, const char *primary_list, const char *secondary_list,
                      const char *scrap_list, const char *log_path)
{
    if (!run->preview)
        return run_through(run, primary_list, secondary_list, scrap_list, log_path);
    // A Preview is the Synchronise run through a filing that notes what it would change.
    const Filing *given = run->filing;
    run->filing = preview_begin(given);
    ErrorBlock *e = run_through(run, primary_list, secondary_list, scrap_list, log_path);
    preview_end();
    run->filing = given;
    return e;
}

ErrorBlock *run_sync(const char *primary_list, const char *secondary_list, const char *scrap_list,
                     const char *log_path, RunOptions options, int32_t time_resolution)
{
    Run *run = nullptr;
    ErrorBlock *e = mem_alloc(&run, sizeof *run);
    if (e)
        return e;
    run_init(run, filing_system(), options, time_resolution);
    e = run_lists(run, primary_list, secondary_list, scrap_list, log_path);
    run_free(run);
    mem_free(&run);
    return e;
}
