// The platform's floor for the benchmark: only the system calls that a Synchronise or a Compare
// of two trees cannot do without, with the means the program has to go faster: walkers (worker
// processes, each walking a share of the trees: under Wine a process's directory reads are
// served one at a time, while processes read side by side) and copiers (threads of the
// toolkit's pool, copying the files of a directory copied whole while its walk goes on). A
// file is copied by the toolkit's copy under a partial name, the sequence the program's copies
// use. Each directory is enumerated once on each side, its names sorted ignoring case and the
// two lists merged. "sync" then copies every file that is new or differs in length or time and
// deletes what the primary lacks; "compare" opens and reads both files of every pair and
// compares their bytes. The first levels are merged by the first process, until there are
// enough directories present on both sides to share out; each walker takes every W-th of them.
//   probe sync PRIMARY SECONDARY [WALKERS [COPIERS]]     prints "copied N removed N"
//   probe compare PRIMARY SECONDARY [WALKERS]            prints "differences N"
// (a walker itself is started as "probe walk-sync|walk-compare PRIMARY SECONDARY COPIERS
// RELATIVE|RELATIVE...", and prints its four counts).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/services/fs.h"
#include "toolkit/services/pool.h"

namespace {

struct Entry {
    std::string name;
    bool directory;
    DWORD size_high, size_low;
    FILETIME written;
};

// Changed by the copiers too.
struct Counts {
    volatile LONG copied, removed, differences, errors;
};

Counts counts;

void fail(const char *call, const std::string &path, DWORD code = GetLastError())
{
    fprintf(stderr, "probe: %s failed for %s (error %lu)\n", call, path.c_str(), code);
    InterlockedIncrement(&counts.errors);
}

bool is_dot(const char *name)
{
    return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]));
}

// One directory's entries, in name order ignoring case when sorted is set.
std::vector<Entry> list(const std::string &path, bool sorted)
{
    std::vector<Entry> entries;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        fail("FindFirstFile", path);
        return entries;
    }
    do {
        if (!is_dot(data.cFileName))
            entries.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                               data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime});
    } while (FindNextFileA(find, &data));
    FindClose(find);
    if (sorted)
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            return _stricmp(a.name.c_str(), b.name.c_str()) < 0;
        });
    return entries;
}

// A copy is made under its partial name and renamed onto its place when complete, as the
// program's copies are, so that a run stopped part-way leaves nothing part-written under a
// real name. In a directory copied whole only the directory has a partial name.
bool partial_of(const std::string &to, std::string *partial)
{
    char name[MAX_PATH];
    if (!fs_partial_name(name, sizeof name, to.c_str(), 0)) {
        fail("partial name", to, ERROR_FILE_EXISTS);
        return false;
    }
    *partial = name;
    return true;
}

bool copy_data(const std::string &from, const std::string &to)
{
    ErrorBlock *e = fs_copy_raw(from.c_str(), to.c_str());
    if (e)
        fail("CopyFile", to, static_cast<DWORD>(e->number));
    else
        InterlockedIncrement(&counts.copied);
    return !e;
}

void copy_file(const std::string &from, const std::string &to)
{
    std::string partial;
    if (partial_of(to, &partial) && copy_data(from, partial) &&
        !MoveFileExA(partial.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        fail("MoveFileEx", to);
}

// The copiers of the files of a directory copied whole: the walk hands each file over and
// goes on; the copies of one directory copied whole end before it is renamed into place.
FilingPool *copiers;
int copier_count = 1;

struct Copy {
    std::string from, to;
    volatile LONG ended;
};
std::vector<Copy *> handed;

void copy_task(void *context)
{
    auto *copy = static_cast<Copy *>(context);
    copy_data(copy->from, copy->to);
    InterlockedExchange(&copy->ended, 1);
}

// The copies not yet ended, at most, for each copier.
const size_t HANDED_PER_COPIER = 8;

void wait_for_copies(size_t most)
{
    while (handed.size() > most) {
        while (!InterlockedCompareExchange(&handed.front()->ended, 0, 0))
            pool_wait(copiers, 100);
        delete handed.front();
        handed.erase(handed.begin());
    }
}

void copy_whole_file(const std::string &from, const std::string &to)
{
    if (!copiers) {
        copy_data(from, to);
        return;
    }
    wait_for_copies(HANDED_PER_COPIER * static_cast<size_t>(copier_count) - 1);
    handed.push_back(new Copy{from, to, 0});
    pool_give(copiers, copy_task, handed.back());
}

// A directory copied whole needs no merge and so no sort.
void fill_tree(const std::string &from, const std::string &to)
{
    if (!CreateDirectoryA(to.c_str(), nullptr)) {
        fail("CreateDirectory", to);
        return;
    }
    for (const Entry &e : list(from, false)) {
        if (e.directory)
            fill_tree(from + "\\" + e.name, to + "\\" + e.name);
        else
            copy_whole_file(from + "\\" + e.name, to + "\\" + e.name);
    }
}

void copy_tree(const std::string &from, const std::string &to)
{
    std::string partial;
    if (!partial_of(to, &partial))
        return;
    fill_tree(from, partial);
    wait_for_copies(0);
    if (!MoveFileA(partial.c_str(), to.c_str()))
        fail("MoveFile", to);
}

void remove_tree(const std::string &path, bool directory)
{
    if (directory) {
        for (const Entry &e : list(path, false))
            remove_tree(path + "\\" + e.name, e.directory);
        if (!RemoveDirectoryA(path.c_str()))
            fail("RemoveDirectory", path);
    } else if (!DeleteFileA(path.c_str())) {
        fail("DeleteFile", path);
    }
    InterlockedIncrement(&counts.removed);
}

bool same_catalogue(const Entry &a, const Entry &b)
{
    return a.size_high == b.size_high && a.size_low == b.size_low &&
           CompareFileTime(&a.written, &b.written) == 0;
}

// Reads both files of a pair to the length the enumeration gave, or to the first differing
// chunk; a pair of different lengths is read too, as far as the shorter one goes.
bool same_contents(const std::string &a, const std::string &b, ULONGLONG length)
{
    static std::vector<char> buffer_a(1 << 20), buffer_b(1 << 20);
    HANDLE fa = CreateFileA(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE fb = CreateFileA(b.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    bool same = fa != INVALID_HANDLE_VALUE && fb != INVALID_HANDLE_VALUE;
    if (!same)
        fail("CreateFile", fa == INVALID_HANDLE_VALUE ? a : b);
    while (same && length > 0) {
        DWORD want = static_cast<DWORD>(std::min<ULONGLONG>(length, buffer_a.size()));
        DWORD na = 0, nb = 0;
        if (!ReadFile(fa, buffer_a.data(), want, &na, nullptr) ||
            !ReadFile(fb, buffer_b.data(), want, &nb, nullptr)) {
            fail("ReadFile", a);
            same = false;
        } else {
            same = na == want && nb == want && memcmp(buffer_a.data(), buffer_b.data(), want) == 0;
            length -= want;
        }
    }
    if (fa != INVALID_HANDLE_VALUE)
        CloseHandle(fa);
    if (fb != INVALID_HANDLE_VALUE)
        CloseHandle(fb);
    return same;
}

ULONGLONG length_of(const Entry &e)
{
    return (static_cast<ULONGLONG>(e.size_high) << 32) | e.size_low;
}

// One linear merge of the two sorted lists of a directory. Each directory present on both
// sides is walked the same way at once, or, when below is given, its relative path (from the
// directory's own, relative) is put there for a walker.
void walk(const std::string &primary, const std::string &secondary, bool compare,
          const std::string &relative = "", std::vector<std::string> *below = nullptr)
{
    std::vector<Entry> p = list(primary, true), s = list(secondary, true);
    size_t i = 0, j = 0;
    while (i < p.size() || j < s.size()) {
        int order = i == p.size() ? 1 : j == s.size() ? -1 : _stricmp(p[i].name.c_str(), s[j].name.c_str());
        std::string from = order <= 0 ? primary + "\\" + p[i].name : std::string();
        std::string to = secondary + "\\" + (order <= 0 ? p[i].name : s[j].name);
        bool both = order == 0 && p[i].directory && s[j].directory;
        if (both && below) {
            below->push_back(relative + (relative.empty() ? "" : "\\") + p[i].name);
        } else if (compare) {
            if (order != 0 || p[i].directory != s[j].directory)
                InterlockedIncrement(&counts.differences);
            else if (p[i].directory)
                walk(from, to, true);
            else if (!same_contents(from, to, std::min(length_of(p[i]), length_of(s[j]))) ||
                     length_of(p[i]) != length_of(s[j]))
                InterlockedIncrement(&counts.differences);
        } else if (order > 0) {
            remove_tree(to, s[j].directory);
        } else if (order < 0 || p[i].directory != s[j].directory) {
            if (order == 0)
                remove_tree(to, s[j].directory);
            if (p[i].directory)
                copy_tree(from, to);
            else
                copy_file(from, to);
        } else if (p[i].directory) {
            walk(from, to, false);
        } else if (!same_catalogue(p[i], s[j])) {
            copy_file(from, to);
        }
        i += order <= 0;
        j += order >= 0;
    }
}

std::string under(const std::string &root, const std::string &relative)
{
    return relative.empty() ? root : root + "\\" + relative;
}

// The directories to share out, by their relative paths: the first levels are merged here,
// breadth first, until there are enough for every walker to get several.
std::vector<std::string> share_out(const std::string &primary, const std::string &secondary,
                                   bool compare, int walkers)
{
    std::vector<std::string> pending = {""};
    const size_t enough = 8 * static_cast<size_t>(walkers);
    size_t merged = 0;
    for (; merged < pending.size() && pending.size() - merged < enough; merged++) {
        std::vector<std::string> below;
        walk(under(primary, pending[merged]), under(secondary, pending[merged]), compare,
             pending[merged], &below);
        pending.insert(pending.end(), below.begin(), below.end());
    }
    return std::vector<std::string>(pending.begin() + static_cast<long>(merged), pending.end());
}

// Starts a walker on the directories of its share; its counts come back through a pipe.
HANDLE start_walker(const std::string &kind, const std::string &primary, const std::string &secondary,
                    const std::string &share, HANDLE *output)
{
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    std::string line = "\"" + std::string(program) + "\" walk-" + kind + " \"" + primary + "\" \"" +
                       secondary + "\" " + std::to_string(copier_count) + " \"" + share + "\"";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
        fail("CreatePipe", line);
        return nullptr;
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = write_end;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process;
    std::vector<char> text(line.begin(), line.end());
    text.push_back(0);
    BOOL started = CreateProcessA(nullptr, text.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &start, &process);
    CloseHandle(write_end);
    if (!started) {
        fail("CreateProcess", line);
        CloseHandle(read_end);
        return nullptr;
    }
    CloseHandle(process.hThread);
    *output = read_end;
    return process.hProcess;
}

// Adds a walker's counts, read to the end of its output, to this process's.
void add_counts(HANDLE output)
{
    std::string text;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(output, buffer, sizeof buffer, &got, nullptr) && got)
        text.append(buffer, got);
    long c = 0, r = 0, d = 0, e = 0;
    if (sscanf(text.c_str(), "%ld %ld %ld %ld", &c, &r, &d, &e) != 4)
        e = 1;
    InterlockedExchangeAdd(&counts.copied, c);
    InterlockedExchangeAdd(&counts.removed, r);
    InterlockedExchangeAdd(&counts.differences, d);
    InterlockedExchangeAdd(&counts.errors, e);
}

void walk_shared(const std::string &kind, const std::string &primary, const std::string &secondary,
                 int walkers)
{
    bool compare = kind == "compare";
    std::vector<std::string> shared = share_out(primary, secondary, compare, walkers);
    std::vector<HANDLE> processes, outputs;
    for (int w = 0; w < walkers; w++) {
        std::string share;
        for (size_t i = w; i < shared.size(); i += walkers)
            share += (share.empty() ? "" : "|") + shared[i];
        HANDLE output = nullptr;
        HANDLE process = share.empty() ? nullptr : start_walker(kind, primary, secondary, share, &output);
        if (process) {
            processes.push_back(process);
            outputs.push_back(output);
        }
    }
    for (size_t n = 0; n < processes.size(); n++) {
        add_counts(outputs[n]);
        WaitForSingleObject(processes[n], INFINITE);
        CloseHandle(outputs[n]);
        CloseHandle(processes[n]);
    }
}

// The walkers and copiers chosen as the program chooses them: walkers from the processors,
// at most 8; copiers from the threads of use (one under Wine), at most 4.
int chosen(const char *given, int32_t (*available)(void), int most)
{
    int count = given ? atoi(given) : std::min(available(), most);
    return std::max(1, count);
}

}  // namespace

int main(int argc, char **argv)
{
    std::string kind = argc >= 2 ? argv[1] : "";
    bool walker = kind.rfind("walk-", 0) == 0;
    if (walker)
        kind = kind.substr(5);
    if (argc < 4 || (kind != "sync" && kind != "compare") || (walker && argc != 6)) {
        fprintf(stderr, "usage: probe sync|compare PRIMARY SECONDARY [WALKERS [COPIERS]]\n");
        return 2;
    }
    bool compare = kind == "compare";
    copier_count = walker ? chosen(argv[4], pool_threads_to_use, 32)
                          : chosen(argc > 5 ? argv[5] : nullptr, pool_threads_to_use, 4);
    if (copier_count > 1 && !compare && pool_start(copier_count, &copiers))
        return 1;
    if (walker) {
        std::string shares = argv[5];
        for (size_t start = 0, end; start <= shares.size(); start = end + 1) {
            end = std::min(shares.find('|', start), shares.size());
            std::string relative = shares.substr(start, end - start);
            walk(under(argv[2], relative), under(argv[3], relative), compare);
        }
    } else {
        // A missing secondary root is made, as a Synchronise into an empty place does.
        if (!compare && !CreateDirectoryA(argv[3], nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            fail("CreateDirectory", argv[3]);
        int walkers = chosen(argc > 4 ? argv[4] : nullptr, pool_processors, 8);
        if (walkers > 1)
            walk_shared(kind, argv[2], argv[3], walkers);
        else
            walk(argv[2], argv[3], compare);
    }
    if (copiers)
        pool_end(copiers);
    if (walker)
        printf("%ld %ld %ld %ld\n", counts.copied, counts.removed, counts.differences, counts.errors);
    else if (compare)
        printf("differences %ld\n", counts.differences);
    else
        printf("copied %ld removed %ld\n", counts.copied, counts.removed);
    return counts.errors ? 1 : 0;
}
