// The shared fixture helpers: Win32 calls for the trees and files, and the Wine exports that
// turn DOS names into Unix ones for the links, which only the Unix side can make and remove.
#include "fixture.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <set>

namespace fixture {

// Stands in a Listing where a file has its contents. tree_listing writes it and make_tree reads
// it, so no file in a listing may have exactly this text.
const char DIR_MARK[] = "<dir>";

namespace {

// Gives a null pointer if kernel32 has no export of that name, as on a system without Wine. The
// callers check before they call.
void *kernel32_export(const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
}

bool is_link(DWORD attributes)
{
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass for a link.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void put_file(const std::string &path, const std::string &contents, ULONGLONG time,
              DWORD disposition)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    if (!contents.empty())
        WriteFile(h, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
    // A time of 0 leaves the stamp the system gave. Otherwise it is set after the write, since
    // writing would change it again. The value is split into low and high halves: 0x100000002
    // becomes 2 and 1.
    if (time) {
        FILETIME stamp = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
        SetFileTime(h, nullptr, nullptr, &stamp);
    }
    // Closed before the check below, because a failed ASSERT returns and would leave the file
    // open.
    CloseHandle(h);
    ASSERT_EQ(written, contents.size()) << path;
}

}  // namespace

// GetTempPathA ends its result with a backslash, so callers append a name directly.
std::string temp_dir(void)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    return temp;
}

// Picks a name and creates nothing. The serial keeps two calls apart even if the first path has
// not been created yet, and the underscore keeps process 12 with serial 3 apart from process 1
// with serial 23.
std::string unique_path(const std::string &stem)
{
    // Wine numbers processes afresh with each server, so an earlier run's process had this
    // id too, and a tree it could not remove is still there under the name it was given.
    static int serial;
    std::string path;
    do
        path = temp_dir() + stem + std::to_string(GetCurrentProcessId()) + "_" +
               std::to_string(++serial);
    while (exists(path));
    return path;
}

void remove_tree(const std::string &path)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string full = path + "\\" + name;
            // A link is removed itself and not entered; going through it would delete the files of
            // its target.
            if (is_link(data.dwFileAttributes)) {
                remove_link(full);
                continue;
            }
            // A read-only file cannot be deleted, so its attributes are reset first. The choice
            // below still uses the attributes read by the search.
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(full);
            else
                DeleteFileA(full.c_str());
        } while (FindNextFileA(find, &data));
        // The search handle has to be closed first, as an open one can keep the directory from
        // being removed.
        FindClose(find);
    }
    // The path may be a directory, now empty, or a single file. The call that does not match
    // fails, and that result is ignored.
    RemoveDirectoryA(path.c_str());
    DeleteFileA(path.c_str());
}

bool exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void write_file(const std::string &path, const std::string &contents, ULONGLONG time)
{
    // CREATE_ALWAYS replaces a file that is already there, while create_file uses CREATE_NEW and
    // fails the test in that case.
    put_file(path, contents, time, CREATE_ALWAYS);
}

void create_file(const std::string &path, const std::string &contents, ULONGLONG time)
{
    put_file(path, contents, time, CREATE_NEW);
}

bool set_file_time(const std::string &path, ULONGLONG time)
{
    // Setting the time needs no more than the right to write attributes. OPEN_EXISTING makes a
    // missing path return false instead of creating a file.
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FILETIME stamp = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    BOOL set = SetFileTime(h, nullptr, nullptr, &stamp);
    CloseHandle(h);
    return set;
}

// Returns unreadable if the file cannot be opened, so a caller can tell that from an empty file by
// passing a text of its own.
std::string read_file(const std::string &path, const std::string &unreadable)
{
    // Sharing write access lets the file be read while another handle still has it open for
    // writing.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return unreadable;
    std::string text;
    char buffer[4096];
    DWORD got;
    // A successful read of 0 bytes marks the end of the file. A failed read ends the loop too and
    // keeps what was read before it.
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got)
        text.append(buffer, got);
    CloseHandle(h);
    return text;
}

void walk_tree(const std::string &root,
               const std::function<bool(const std::string &relative, DWORD attributes)> &visit)
{
    // Held in a std::function so that the lambda can call itself by name. Relative paths are
    // joined with backslashes, and the empty one stands for the root.
    std::function<void(const std::string &)> walk = [&](const std::string &relative) {
        WIN32_FIND_DATAA data;
        std::string directory = relative.empty() ? root : root + "\\" + relative;
        HANDLE find = FindFirstFileA((directory + "\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return;
        do {
            std::string name = data.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string rel = relative.empty() ? name : relative + "\\" + name;
            // visit sees each entry before anything below it. Its result matters for directories
            // alone, where false keeps the walk out. It comes first in the condition, so it is
            // called for files as well.
            if (visit(rel, data.dwFileAttributes) &&
                (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                walk(rel);
        } while (FindNextFileA(find, &data));
        FindClose(find);
    };
    walk("");
}

Listing tree_listing(const std::string &root, const std::string &unreadable, bool enter_links)
{
    Listing listing;
    walk_tree(root, [&](const std::string &relative, DWORD attributes) {
        bool directory = attributes & FILE_ATTRIBUTE_DIRECTORY;
        listing[relative] = directory ? DIR_MARK : read_file(root + "\\" + relative, unreadable);
        // A link is listed but not entered unless enter_links is set. A link that points to a
        // directory above itself would otherwise lead the walk round in circles.
        return directory && (enter_links || !is_link(attributes));
    });
    return listing;
}

Listing listing_of(const std::string &root)
{
    // A missing root gives an entry that no Windows file name can match, so it compares as
    // different from an empty tree.
    if (!exists(root))
        return {{"<missing>", ""}};
    return tree_listing(root);
}

void make_tree(const std::string &root, const Listing &contents, ULONGLONG time)
{
    // The result is ignored, since the root may exist already. CreateDirectoryA makes one level at
    // a time, so contents must name each directory before the entries below it.
    CreateDirectoryA(root.c_str(), nullptr);
    for (const auto &item : contents) {
        std::string full = root + "\\" + item.first;
        if (item.second == DIR_MARK)
            ASSERT_TRUE(CreateDirectoryA(full.c_str(), nullptr)) << full;
        else
            create_file(full, item.second, time);
    }
}

// Splits at CR LF and marks a last line that lacks it: "a\r\nb" gives "a" and "b<no CR LF>". A
// closing CR LF adds no empty line, and a lone LF stays inside its line.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> log_lines_of(const std::string &text)
{
    const std::string mark = "<no CR LF>";
    std::vector<std::string> lines = lines_of(text);
    // Looks at the end of the text and not for the mark in the last line, since a log line could
    // hold the same words. The mark is then taken off and the missing CR LF reported as a failure
    // of its own.
    if (!lines.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)) {
        std::string &last = lines.back();
        last.erase(last.size() - mark.size());
        ADD_FAILURE() << "line without CR LF: " << last;
    }
    for (std::string &line : lines) {
        for (const char *head : {"Twinfolds at ", "Compare at "}) {
            std::string h = head;
            // The time after these heads differs from run to run, so it is replaced by a fixed
            // word. A line that ends right after the head stays as it is, so a missing time still
            // shows.
            if (line.compare(0, h.size(), h) == 0 && line.size() > h.size())
                line = h + "<now>";
        }
    }
    return lines;
}

std::string system_text(DWORD code)
{
    char text[252];
    // Without FORMAT_MESSAGE_IGNORE_INSERTS, messages with placeholders such as %1 would ask for
    // arguments, and none are passed. A code without a message gives an empty string.
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                        0, text, sizeof text, nullptr))
        text[0] = 0;
    return text;
}

std::string unix_path(const std::string &dos)
{
    typedef char *(CDECL * Function)(const WCHAR *);
    Function function = reinterpret_cast<Function>(kernel32_export("wine_get_unix_file_name"));
    WCHAR wide[MAX_PATH];
    if (!function || !MultiByteToWideChar(CP_ACP, 0, dos.c_str(), -1, wide, MAX_PATH))
        return "";
    char *unix_name = function(wide);
    std::string result = unix_name ? unix_name : "";
    // Wine allocates the name on the process heap and leaves freeing it to the caller. It is
    // copied into result first; a null pointer is accepted here.
    HeapFree(GetProcessHeap(), 0, unix_name);
    return result;
}

// The reverse of unix_path, with the same rule for the returned buffer. An empty string means that
// the export is not there or the name has no DOS form.
std::string dos_path(const std::string &unix_name)
{
    typedef WCHAR *(CDECL * Function)(const char *);
    Function function = reinterpret_cast<Function>(kernel32_export("wine_get_dos_file_name"));
    WCHAR *wide = function ? function(unix_name.c_str()) : nullptr;
    char dos[MAX_PATH] = "";
    if (wide)
        WideCharToMultiByte(CP_ACP, 0, wide, -1, dos, MAX_PATH, nullptr, nullptr);
    HeapFree(GetProcessHeap(), 0, wide);
    return dos;
}

// Starts a Unix program and returns without waiting for it, so true means started and not
// finished. Callers watch for the effect with wait_for.
bool run_unix(const std::vector<std::string> &argv)
{
    std::string dos = dos_path(argv[0]);
    if (dos.empty())
        return false;
    // The program's own path is turned into a DOS one for CreateProcessA, but the arguments go
    // through unchanged and must be in Unix form. They are put in double quotes, so spaces are
    // fine but a double quote inside one is not.
    std::string command = "\"" + dos + "\"";
    for (size_t i = 1; i < argv.size(); i++)
        command += " \"" + argv[i] + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    if (process.hProcess)
        CloseHandle(process.hProcess);
    if (process.hThread)
        CloseHandle(process.hThread);
    return true;
}

bool wait_for(const std::function<bool()> &condition)
{
    // 500 rounds of 20 ms make about ten seconds. The condition is tried once more after the last
    // sleep.
    for (int i = 0; i < 500; i++) {
        if (condition())
            return true;
        Sleep(20);
    }
    return condition();
}

bool make_symlink(const std::string &target, const std::string &link)
{
    std::string unix_target = unix_path(target);
    std::string unix_link = unix_path(link);
    if (unix_target.empty() || unix_link.empty())
        return false;
    return run_unix({"/bin/ln", "-s", unix_target, unix_link})
           && wait_for([&] { return exists(link); });
}

void remove_link(const std::string &link)
{
    // This takes a link to a directory without touching its target. A link to a file fails here
    // and goes to rm, which without -r removes just the link.
    if (RemoveDirectoryA(link.c_str()))
        return;
    std::string unix_name = unix_path(link);
    if (!unix_name.empty() && run_unix({"/bin/rm", unix_name}))
        wait_for([&] { return !exists(link); });
}

bool is_link_at(const std::string &path)
{
    return is_link(GetFileAttributesA(path.c_str()));
}

bool make_empty_files_unix(const std::string &root, const std::vector<std::string> &relative)
{
    // The names travel in list files and not on a command line, so their number is not bound by
    // its length limit. One script then makes all directories and files, and a marker file tells
    // when it is done.
    std::string work = unique_path("tf-files-");
    std::string unix_root = unix_path(root);
    if (!CreateDirectoryA(work.c_str(), nullptr) || unix_root.empty())
        return false;
    std::string unix_work = unix_path(work);
    std::set<std::string> dirs;
    std::string files;
    for (std::string path : relative) {
        for (char &c : path)
            c = c == '\\' ? '/' : c;
        files += path + "\n";
        // Adds each directory above the file: "a/b/c" gives "a/b" and then "a". The set drops
        // repeats. A slash at position 0 ends the loop, because cut - 1 would wrap round and find
        // the same slash again.
        for (size_t cut = path.rfind('/'); cut != std::string::npos; cut = path.rfind('/', cut - 1)) {
            dirs.insert(path.substr(0, cut));
            if (cut == 0)
                break;
        }
    }
    std::string dir_list;
    for (const std::string &dir : dirs)
        dir_list += dir + "\n";
    // The script reads one name per line, so names with spaces stay whole, and -r skips a command
    // whose list is empty. Its steps are joined with &&, so after a failure no marker appears and
    // the wait runs out.
    write_file(work + "\\dirs", dir_list);
    write_file(work + "\\files", files);
    // The marker comes last, so that seeing it means every file is there.
    write_file(work + "\\make.sh", "cd '" + unix_root + "' && xargs -r -d '\\n' mkdir -p < '" +
                                        unix_work + "/dirs' && xargs -r -d '\\n' touch < '" +
                                        unix_work + "/files' && touch '" + unix_work + "/done'\n");
    std::string done = work + "\\done";
    bool made = run_unix({"/bin/sh", unix_work + "/make.sh"})
                && wait_for([&] { return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES; });
    // The work directory has to be empty before RemoveDirectoryA can take it.
    for (const char *leaf : {"dirs", "files", "make.sh", "done"})
        DeleteFileA((work + "\\" + leaf).c_str());
    RemoveDirectoryA(work.c_str());
    return made;
}

bool remove_tree_unix(const std::string &path)
{
    std::string unix_name = unix_path(path);
    // rm -rf runs only if a part of the Unix path starts with "tf-", so trees to be removed this
    // way need a stem with that prefix.
    if (unix_name.empty() || unix_name.find("/tf-") == std::string::npos)
        return false;
    return run_unix({"/bin/rm", "-rf", unix_name}) && wait_for([&] { return !exists(path); });
}

static bool save_shortcut(const std::string &link, const std::string &target)
{
    IShellLinkA *shell_link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void **>(&shell_link))))
        return false;
    IPersistFile *file = nullptr;
    WCHAR wide[MAX_PATH];
    // The steps depend on each other and stop at the first failure. file is still null if
    // QueryInterface was not reached or failed, hence the test before its release.
    bool saved = SUCCEEDED(shell_link->SetPath(target.c_str()))
                 && SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile,
                                                         reinterpret_cast<void **>(&file)))
                 && MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH)
                 && SUCCEEDED(file->Save(wide, TRUE));
    if (file)
        file->Release();
    shell_link->Release();
    return saved;
}

bool make_shortcut(const std::string &link, const std::string &target)
{
    // COM of the test's own, apart from the program's, which starts at its first use.
    CoInitialize(nullptr);
    // save_shortcut releases its interfaces before it returns, which has to happen before
    // CoUninitialize.
    bool made = save_shortcut(link, target);
    CoUninitialize();
    return made;
}

// Starts from a full set of settings, with paths empty and switches at "0", and lays the changes
// over it. A case names just what it alters: {"Log", "1"} gives the defaults with that one value
// replaced.
Values stored_with(const Values &changes)
{
    Values values = {{"Primary", ""}, {"Secondary", ""}, {"Scrap", ""}, {"LogFile", ""},
                     {"Newer", "0"}, {"Extra", "0"}, {"Overwrite", "0"}, {"Log", "0"},
                     {"Logappend", "0"}, {"TimeRes", "0"}};
    for (const auto &change : changes)
        values[change.first] = change.second;
    return values;
}

}  // namespace fixture
