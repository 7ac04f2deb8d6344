// The removal script's text: lines, commands and their arguments, the checks that decide
// whether an argument may be acted on, and the deferral test against the program's own name.
// Pure code: no system calls, so it is also built natively and fuzzed.
#ifndef TF_UNINSTALL_SCRIPT_H
#define TF_UNINSTALL_SCRIPT_H

#include <cstddef>

#include "toolkit/base/fs_paths.h"

// Names in working buffers, terminator included, in bytes of UTF-8; a longer name is skipped,
// never cut.
enum { SCRIPT_NAME_SIZE = FS_PATH_SIZE };

enum ScriptCommand {
    SCRIPT_NONE,  // not a command: the line is ignored
    SCRIPT_FILE,
    SCRIPT_DIR,
    SCRIPT_DIRW,
    SCRIPT_KEY,
    SCRIPT_LINK,
};

// The next line of the text from *position on: every byte below 32 ends a line, empty lines
// are skipped and the end of the text ends the last line. False when no line is left.
bool script_next_line(const char *text, size_t length, size_t *position, const char **line,
                      size_t *line_length);

// The command a line starts with (its prefix compared ignoring case) and the rest of the line.
ScriptCommand script_command(const char *line, size_t length, const char **argument,
                             size_t *argument_length);

// Copies a file or directory name into buffer (SCRIPT_NAME_SIZE bytes), one trailing
// backslash dropped, when it may be acted on: an absolute name on a drive ("C:\...") or a
// network share ("\\server\share\..."), below the root, without wildcards or other
// characters that no name holds, without empty parts and without parts ending in a dot or a
// space (the system would drop those, so "." and ".." and the like never reach it), of fewer
// than 260 characters. False: skip it.
bool script_name_accept(const char *argument, size_t length, char *buffer);

// The parts of a registry path "ROOT\key\value" or "ROOT\key\" (a key): the root name's
// length, the key and the value name (empty for a key). False, with nothing to do, when the
// path has no key, an empty part in its key, or is 260 characters or more.
struct ScriptKeyPath {
    char root[SCRIPT_NAME_SIZE];
    char key[SCRIPT_NAME_SIZE];
    char value[SCRIPT_NAME_SIZE];
};
bool script_key_accept(const char *argument, size_t length, ScriptKeyPath *path);

// True when name is the program's own file name or a directory that contains it, comparing
// whole parts ignoring the case of ASCII letters; a trailing backslash on name makes no
// difference. Given both names' keys (fs_name_key), it ignores case in every script as the
// system does.
bool script_is_deferred(const char *own_name, const char *name);

#endif
