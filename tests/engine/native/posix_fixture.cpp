// The native fixture helpers over POSIX calls.
#include "posix_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/errors.h"
#include "engine/rules.h"
#include "toolkit/base/timefmt.h"

namespace fixture {

// list_into puts this where a directory's contents would be, and make_tree makes a directory when
// it meets it, so no fixture file may hold exactly this text.
const char DIR_MARK[] = "<dir>";
const char SPECIAL_MARK[] = "<special>";

namespace {

// Taking this from a file time counts it from 1970: OLD_TIME leaves 15778368000000000 units of 100
// ns, which is 1577836800 seconds.
const uint64_t FILE_TIME_1970 = 116444736000000000ULL;

void list_into(const std::string &native, const std::string &relative, Listing *out)
{
    DIR *dir = opendir(native.c_str());
    if (!dir)
        return;
    while (struct dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = native + "/" + name;
        std::string rel = relative.empty() ? name : relative + "\\" + name;
        struct stat st;
        // lstat does not follow links, so a link to a directory is listed as special and the walk
        // can neither leave the tree nor go round in a loop.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            (*out)[rel] = DIR_MARK;
            list_into(path, rel, out);
        } else if (S_ISREG(st.st_mode)) {
            (*out)[rel] = read_file(path);
        } else {
            (*out)[rel] = SPECIAL_MARK;  // never opened: a FIFO would wait for a writer
        }
    }
    closedir(dir);
}

}  // namespace

std::string native_path(const std::string &path)
{
    std::string out = path;
    for (char &c : out) {
        if (c == '\\')
            c = '/';
    }
    return out;
}

std::string unique_path(const std::string &stem)
{
    static int serial;
    const char *temp = getenv("TMPDIR");
    std::string base = temp && temp[0] ? temp : "/tmp";
    // With the stem "tf_log_", process 41 and no TMPDIR, the first call gives "\tmp\tf_log_41_1"
    // once the separators are turned.
    std::string path = base + "/" + stem + std::to_string(getpid()) + "_" + std::to_string(++serial);
    for (char &c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

bool make_directory(const std::string &path)
{
    // False also when the directory is already there or its parent is missing, as mkdir makes one
    // level only.
    return mkdir(native_path(path).c_str(), 0777) == 0;
}

void remove_tree(const std::string &path)
{
    std::string native = native_path(path);
    struct stat st;
    if (lstat(native.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        unlink(native.c_str());
        return;
    }
    // Entries can be removed only with write and search permission on the directory that holds
    // them, so that is given before the walk.
    chmod(native.c_str(), 0777);
    if (DIR *dir = opendir(native.c_str())) {
        // The names are gathered first because POSIX leaves open what readdir returns once entries
        // are removed during the scan.
        std::vector<std::string> names;
        while (struct dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
        for (const std::string &name : names)
            remove_tree(native + "/" + name);
    }
    rmdir(native.c_str());
}

bool set_file_time(const std::string &path, uint64_t time)
{
    // The subtraction is unsigned, so the time must not lie before 1970.
    uint64_t since_1970 = time - FILE_TIME_1970;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(since_1970 / 10000000);
    // FIXTURE_FILETIME leaves a remainder of 3400000 units, which becomes 340000000 ns, the .34 of
    // its second.
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(since_1970 % 10000000) * 100;
    return utimensat(AT_FDCWD, native_path(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

void write_file(const std::string &path, const std::string &contents, uint64_t time)
{
    {
        // The inner block closes the stream before the time is set; a write flushed later would
        // give the file the current time again.
        std::ofstream out(native_path(path), std::ios::binary | std::ios::trunc);
        out << contents;
    }
    if (time)
        set_file_time(path, time);
}

std::string read_file(const std::string &path, const std::string &unreadable)
{
    std::ifstream in(native_path(path), std::ios::binary);
    if (!in)
        return unreadable;
    std::ostringstream text;
    // An empty file still returns "", not the unreadable text: only the output stream's state
    // fails when nothing is inserted.
    text << in.rdbuf();
    return text.str();
}

Listing tree_listing(const std::string &root)
{
    Listing out;
    list_into(native_path(root), "", &out);
    return out;
}

void make_tree(const std::string &root, const Listing &contents, uint64_t time)
{
    // The result is ignored, since a root that already exists is welcome. Other parents must be in
    // the listing themselves.
    make_directory(root);
    // A listing is in name order, so each directory comes before what is in it.
    for (const auto &item : contents) {
        std::string path = root + "\\" + item.first;
        if (item.second == DIR_MARK)
            make_directory(path);
        else
            write_file(path, item.second, time);
    }
}


bool engine_ready(void)
{
    time_set_formats(nullptr, nullptr);
    time_set_zone(0);
    // The application's rows, so that the texts of the engine's own errors are known.
    static ErrorTableLink link;
    // The static initialiser registers the table on the first call only, and link is static so
    // that it lives as long as the process.
    static bool registered = (error_table_register(errors_table(), &link), true);
    (void)registered;
    return rules_init() == nullptr;
}

void engine_done(void)
{
    time_set_zone(TIME_ZONE_SYSTEM);
}

}  // namespace fixture
