// The run driver: splits the three directory lists into pairs, resolves each pair's roots
// once into the run state (a bare drive as its root) and refuses roots that lie inside one
// another, writes the log file's header and footer blocks and the compare report's head
// lines, and lets the comparison walk each pair. The report is opened through the report
// hook (progress.h) when a Compare run ends.
#include "engine/run.h"

#include <cstring>

#include "engine/compare.h"
#include "engine/progress.h"
#include "engine/scan.h"
#include "engine/tree.h"
#include "toolkit/core/filetree.h"
#include "toolkit/core/scrap.h"
#include "toolkit/system/fs.h"
#include "toolkit/system/strings.h"
#include "toolkit/system/timefmt.h"

RunState run_state;

namespace {

const int32_t stream_buffer_size = 32768;

Stream log_stream;
Stream report_stream;
char report_path[RUN_PATH_SIZE];

// The first failure of a report write: it does not stop the run, and is returned when the
// report is closed. Kept as a copy because error blocks are shared.
struct PendingError {
    bool set;
    ErrorBlock error;
};
PendingError report_error;

void note_report_error(const ErrorBlock *e)
{
    if (e && !report_error.set) {
        report_error.set = true;
        report_error.error = *e;
    }
}

// Takes the characters up to the next "|" (consumed) or the end of *list into component; a
// used-up list gives the empty text. A component too long for the run state is an error
// rather than cut, since a cut path may name another directory.
ErrorBlock *next_component(const char **list, char *component)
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

ErrorBlock *write_now_line(Stream *stream, const char *label)
{
    char now[TIME_TEXT_SIZE];
    time_now_string(now);
    return stream_line(stream, "%s%s", label, now);
}

ErrorBlock *open_report(void)
{
    ErrorBlock *e = nullptr;
    if (run_state.report_slot == 0)
        e = scrap_slot_allocate(&run_state.report_slot);
    if (!e)
        e = xsnprintf(sizeof report_path, nullptr, report_path, "%s.txt",
                      scrap_path(run_state.report_slot));
    if (!e)
        e = stream_open(report_path, 'w', stream_buffer_size, &report_stream);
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

// A pair's components as the user gave them.
struct Pair {
    char primary[RUN_PATH_SIZE];
    char secondary[RUN_PATH_SIZE];
    char scrap[RUN_PATH_SIZE];
};

// A drive and a colon not followed by a separator ("E:", "E:Data") name, for the system, a
// place under that drive's current directory. A root is never one: a bare drive is its root,
// as joining a name to it always gave, so the separator is put in.
ErrorBlock *drive_rooted(char *path, int size)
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
ErrorBlock *resolve_path(const char *name, char *path)
{
    char work[RUN_PATH_SIZE];
    ErrorBlock *e = fs_canonicalise(name, work, sizeof work);
    if (!e)
        e = drive_rooted(work, sizeof work);
    if (!e)
        e = fs_full_path(work, path, RUN_PATH_SIZE);
    if (e)
        path[0] = 0;
    return e;
}

ErrorBlock *resolve_roots(const Pair &pair)
{
    run_state.scrap_root[0] = 0;
    strcpy(run_state.primary_given, pair.primary);
    ErrorBlock *e = resolve_path(pair.primary, run_state.primary_root);
    if (!e)
        e = resolve_path(pair.secondary, run_state.secondary_root);
    if (!e && pair.scrap[0])
        e = resolve_path(pair.scrap, run_state.scrap_root);
    return e;
}

// A root directory and the words that name it in an error.
struct Root {
    const char *title;
    const char *name;
    const char *path;
};

// Two roots of a pair must not be the same directory and neither may hold the other: a run
// would walk into its own output, or move into the scrap directory what it is comparing.
ErrorBlock *roots_apart(const Root &a, const Root &b)
{
    const Root *inner = &a;
    const Root *outer = &b;
    PathNesting nesting = run_path_nesting(a.path, b.path);
    if (nesting == PATH_APART) {
        inner = &b;
        outer = &a;
        nesting = run_path_nesting(b.path, a.path);
    }
    if (nesting == PATH_SAME)
        return error_from_format(0, "%s and %s are the same directory: %s", a.title, b.name,
                                 a.path);
    if (nesting == PATH_INSIDE)
        return error_from_format(0, "%s directory %s lies inside %s directory %s", inner->title,
                                 inner->path, outer->name, outer->path);
    return nullptr;
}

ErrorBlock *check_roots(void)
{
    Root primary = {"Primary", "primary", run_state.primary_root};
    Root secondary = {"Secondary", "secondary", run_state.secondary_root};
    Root scrap = {"Scrap", "scrap", run_state.scrap_root};
    ErrorBlock *e = roots_apart(primary, secondary);
    if (!e && scrap.path[0])
        e = roots_apart(scrap, primary);
    if (!e && scrap.path[0])
        e = roots_apart(scrap, secondary);
    return e;
}

// A root as the log's header names it: resolved, or as given when it could not be.
const char *shown_root(const char *resolved, const char *given)
{
    return resolved[0] ? resolved : given;
}

// Opens the log for appending and writes the pair's header.
ErrorBlock *open_log(const Pair &pair)
{
    ObjectInfo info;
    ErrorBlock *e = fs_read_info(run_state.log_path, &info);
    if (!e)
        e = stream_open(run_state.log_path, 'u', stream_buffer_size, &log_stream);
    if (e)
        return e;
    run_state.log = &log_stream;
    if (info.type != OBJECT_NOTHING)
        stream_seek(&log_stream, static_cast<int32_t>(info.length));
    // The roots as the action lines name them: the directories the run acts on.
    e = write_now_line(&log_stream, "Twinfolds at ");
    if (!e)
        e = stream_line(&log_stream, "Primary %s", shown_root(run_state.primary_root, pair.primary));
    if (!e)
        e = stream_line(&log_stream, "Secondary %s", shown_root(run_state.secondary_root, pair.secondary));
    if (!e && pair.scrap[0])
        e = stream_line(&log_stream, "Scrap %s", shown_root(run_state.scrap_root, pair.scrap));
    if (!e)
        e = stream_write(&log_stream, "\r\n\r\n", 4);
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

// Writes the footer and closes the log, keeping the pair's first error. A pair that ended
// with an error, or whose mirror is incomplete, says so in the block's last line, so that
// the log tells it from a pair that completed.
ErrorBlock *close_log(ErrorBlock *e)
{
    ErrorBlock saved;
    if (e)
        saved = *e;  // a failing footer write may refill the shared block e lives in
    ErrorBlock *footer = e ? stream_line(&log_stream, "error:%s", one_line(saved.text)) : nullptr;
    if (!footer)
        footer = stream_write(&log_stream, "\r\n\r\n", 4);
    if (e) {
        *e = saved;
    } else {
        e = footer;
    }
    e = stream_close(&log_stream, e, run_state.log_path);
    run_state.log = nullptr;
    return e;
}

// The block of a pair refused before it started: its header and the refusal. A log that
// cannot be written leaves the refusal as the result.
ErrorBlock *log_refused(const Pair &pair, ErrorBlock *e)
{
    ErrorBlock refusal = *e;  // the log's calls may refill the shared block
    open_log(pair);
    *e = refusal;
    if (run_state.log)
        close_log(e);
    *e = refusal;
    return e;
}

ErrorBlock *compare_pair(void)
{
    ErrorBlock *e = dir_create_path(run_state.secondary_root, true);
    if (!e)
        e = primary_not_empty();
    if (e)
        return e;
    int32_t root = -1;
    e = scan_root(run_state.secondary_root, &root);
    if (!e)
        e = walk_tree(root);
    if (root >= 0)
        tree_root_free(root);
    return e;
}

// Set by a pair whose mirror is incomplete; the run's result when no pair fails.
bool run_incomplete;

ErrorBlock *run_pairs(const char *primary_list, const char *secondary_list,
                      const char *scrap_list, bool logging)
{
    Pair pair;
    for (;;) {
        ErrorBlock *e = next_component(&secondary_list, pair.secondary);
        if (!e)
            e = next_component(&primary_list, pair.primary);
        if (!e)
            e = next_component(&scrap_list, pair.scrap);
        if (e)
            return e;
        bool no_primary = pair.primary[0] == 0;
        bool no_secondary = pair.secondary[0] == 0;
        if (no_primary && no_secondary)
            return run_incomplete ? error_from_number(ERR_MIRROR_INCOMPLETE) : nullptr;
        run_state.primary_root[0] = run_state.secondary_root[0] = run_state.scrap_root[0] = 0;
        if (no_primary)
            e = error_from_format(0, "Primary path has fewer entries than secondary");
        else if (no_secondary)
            e = error_from_format(0, "Secondary path has fewer entries than primary");
        else
            e = resolve_roots(pair);
        if (!e)
            e = check_roots();
        // A refused pair is not started: nothing in the trees changes, and its block in the
        // log says why.
        if (e)
            return logging ? log_refused(pair, e) : e;

        if (run_state.compare) {
            note_report_error(stream_line(&report_stream, "Primary %s", run_state.primary_root));
            note_report_error(stream_line(&report_stream, "Secondary %s", run_state.secondary_root));
            note_report_error(stream_write(&report_stream, "\r\n", 2));
        }
        run_state.left_alone = 0;
        if (logging)
            e = open_log(pair);
        if (!e)
            e = compare_pair();
        // Names left alone make the pair incomplete, not failed: later pairs still run.
        bool incomplete = !e && run_state.left_alone > 0 && !run_state.compare;
        if (incomplete)
            e = error_from_number(ERR_MIRROR_INCOMPLETE);
        if (run_state.log)
            e = close_log(e);
        if (incomplete && e && e->number == ERR_MIRROR_INCOMPLETE) {
            run_incomplete = true;
            e = nullptr;
        }
        if (e)
            return e;
    }
}

}  // namespace

PathNesting run_path_nesting(const char *path, const char *directory)
{
    size_t inner = significant_length(path);
    size_t outer = significant_length(directory);
    if (outer == 0 || inner < outer || strncmp_ci(path, directory, static_cast<int>(outer)) != 0)
        return PATH_APART;
    if (inner == outer)
        return PATH_SAME;
    // Whole components only: C:\AB is not inside C:\A.
    if (directory[outer - 1] == '\\' || path[outer] == '\\')
        return PATH_INSIDE;
    return PATH_APART;
}

ErrorBlock *sync_run(const char *primary_list, const char *secondary_list, const char *scrap_list,
                     const char *log_path, RunOptions options, int32_t time_resolution)
{
    // An empty log file name counts as none: there is no file to append to.
    bool logging = log_path && log_path[0];
    ErrorBlock *e = nullptr;
    // Resolved like the roots, so that the actions recognise the log inside a tree.
    if (logging)
        e = resolve_path(log_path, run_state.log_path);
    if (e)
        return e;
    run_state.newer = (options & RUN_NEWER) != 0;
    run_state.extra = (options & RUN_EXTRA) != 0;
    run_state.overwrite = (options & RUN_OVERWRITE) != 0;
    run_state.compare = (options & RUN_COMPARE) != 0;
    run_state.time_resolution = time_resolution;

    report_error.set = false;
    if (run_state.compare) {
        e = open_report();
        if (e)
            return e;
        run_state.report = &report_stream;
        note_report_error(write_now_line(&report_stream, "Compare at "));
    }

    run_incomplete = false;
    progress_run_begin();
    e = run_pairs(primary_list, secondary_list, scrap_list, logging);
    progress_run_end();

    if (run_state.compare) {
        if (!e && report_error.set)
            e = &report_error.error;
        e = stream_close(&report_stream, e, report_path);
        run_state.report = nullptr;
        // Opened after a failure too: what was found so far is shown.
        ErrorBlock *opened = report_open(report_path);
        if (!e)
            e = opened;
    }
    return e;
}
