// Fixture helpers the Windows-side test programs share: unique directories under the
// temporary directory, whole trees built, listed and removed, files written and read whole,
// text split into CR LF lines, and Unix programs, symbolic links and shortcuts under Wine.
#ifndef TF_TESTS_FIXTURE_H
#define TF_TESTS_FIXTURE_H

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fixture {

// 2020-01-01 00:00:12.34 UTC as a FILETIME: fixture files get this time unless a test needs
// another, so that only lengths and contents decide.
const ULONGLONG FIXTURE_FILETIME = 132223104123400000ULL;

// Relative path -> contents; directories are "<dir>".
typedef std::map<std::string, std::string> Listing;
extern const char DIR_MARK[];

// The temporary directory, ending with a backslash.
std::string temp_dir(void);
// A path under the temporary directory that no other fixture of this process uses and that
// nothing holds yet: the stem, the process id and a serial number. Nothing is created.
std::string unique_path(const std::string &stem);

// Removes a file, or a directory with everything below it, read-only ones too. Links met on
// the way are taken away themselves, never what they lead to.
void remove_tree(const std::string &path);
bool exists(const std::string &path);

// Writes a file whole, replacing one already there (create_file: the file must be new);
// time, a FILETIME value, becomes its last-write time unless it is 0.
void write_file(const std::string &path, const std::string &contents, ULONGLONG time = 0);
void create_file(const std::string &path, const std::string &contents, ULONGLONG time = 0);
bool set_file_time(const std::string &path, ULONGLONG time);
// A file's whole contents, or the given text when it cannot be opened.
std::string read_file(const std::string &path, const std::string &unreadable = "<missing>");

// Calls visit for every object below root, parents first, with its path relative to root and
// its attributes; a directory is entered when visit returns true.
void walk_tree(const std::string &root,
               const std::function<bool(const std::string &relative, DWORD attributes)> &visit);
// Every object below root (unreadable files list as the given text); tree_listing gives an
// empty listing for a missing root, listing_of the single entry "<missing>". A link to a
// directory is listed, and entered only when enter_links is true.
Listing tree_listing(const std::string &root, const std::string &unreadable = "<missing>",
                     bool enter_links = true);
Listing listing_of(const std::string &root);
// Builds the objects of a listing below root (created if missing), every file new and with
// the given time.
void make_tree(const std::string &root, const Listing &contents, ULONGLONG time = FIXTURE_FILETIME);

// The lines of a text whose lines end with CR LF; a last line without its CR LF is kept with
// "<no CR LF>" after it.
std::vector<std::string> lines_of(const std::string &text);
// The lines of a log or report, each expected to end with CR LF, with the date and time after
// "Twinfolds at " and "Compare at " read as "<now>".
std::vector<std::string> log_lines_of(const std::string &text);

// The system's own text for an error code, as the error formatters look it up.
std::string system_text(DWORD code);

// Under Wine: the Unix name of a DOS path and the DOS name of a Unix one, "" elsewhere.
std::string unix_path(const std::string &dos);
std::string dos_path(const std::string &unix_name);
// Starts a Unix program (argv[0] a Unix name) with the arguments quoted; true when it could
// be started. Wine gives no handle to wait on, so callers wait for what it should do.
bool run_unix(const std::vector<std::string> &argv);
// Polls the condition for up to ten seconds; its last answer.
bool wait_for(const std::function<bool()> &condition);
// Makes empty files at the relative paths under root, with the directories they need, from
// the Unix side in one step (one process, not one Wine call per file): for the tests of large
// trees. True once they are all there.
bool make_empty_files_unix(const std::string &root, const std::vector<std::string> &relative);
// Whether path names a link (the reparse attribute: under Wine a Unix link to a directory).
bool is_link_at(const std::string &path);
// Makes link a symbolic link to the existing target through the Unix side (Wine 8's
// CreateSymbolicLinkA succeeds without making anything); false when none could be made.
bool make_symlink(const std::string &target, const std::string &link);
// Takes a link away, never what it leads to (under Wine, DeleteFile on a link to a file
// deletes the file it leads to, and a link to a directory cannot be removed from Windows).
void remove_link(const std::string &link);
// Removes a fixture tree from the Unix side, where removal never follows a link. Only the
// tests' own directories (their names start with "tf-") are ever given to it.
bool remove_tree_unix(const std::string &path);
// Saves a shell shortcut to target at link; needs COM started on the thread.
bool make_shortcut(const std::string &link, const std::string &target);

// Registry value name -> value as text, as the program stores its settings.
typedef std::map<std::string, std::string> Values;

// The settings a first start stores, with the given values changed.
Values stored_with(const Values &changes);

}  // namespace fixture

#endif
