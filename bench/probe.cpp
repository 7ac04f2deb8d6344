// The platform's floor for the benchmark: only the system calls that a Synchronise or a Compare
// of two trees cannot do without; a file is copied by the toolkit's copy under a partial name,
// the sequence the program's copies use. Each directory is enumerated once on each side, its names
// sorted ignoring case and the two lists merged. "sync" then copies every file that is new or
// differs in length or time and deletes what the primary lacks; "compare" opens and reads both
// files of every pair and compares their bytes.
//   probe sync PRIMARY SECONDARY     prints "copied N removed N"
//   probe compare PRIMARY SECONDARY  prints "differences N"
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/services/fs.h"

namespace {

struct Entry {
    std::string name;
    bool directory;
    DWORD size_high, size_low;
    FILETIME written;
};

struct Counts {
    long copied, removed, differences, errors;
};

Counts counts;

void fail(const char *call, const std::string &path, DWORD code = GetLastError())
{
    fprintf(stderr, "probe: %s failed for %s (error %lu)\n", call, path.c_str(), code);
    counts.errors++;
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
        counts.copied++;
    return !e;
}

void copy_file(const std::string &from, const std::string &to)
{
    std::string partial;
    if (partial_of(to, &partial) && copy_data(from, partial) &&
        !MoveFileExA(partial.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        fail("MoveFileEx", to);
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
            copy_data(from + "\\" + e.name, to + "\\" + e.name);
    }
}

void copy_tree(const std::string &from, const std::string &to)
{
    std::string partial;
    if (!partial_of(to, &partial))
        return;
    fill_tree(from, partial);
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
    counts.removed++;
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

// One linear merge of the two sorted lists of a directory, then the same for each
// directory present on both sides.
void walk(const std::string &primary, const std::string &secondary, bool compare)
{
    std::vector<Entry> p = list(primary, true), s = list(secondary, true);
    size_t i = 0, j = 0;
    while (i < p.size() || j < s.size()) {
        int order = i == p.size() ? 1 : j == s.size() ? -1 : _stricmp(p[i].name.c_str(), s[j].name.c_str());
        std::string from = order <= 0 ? primary + "\\" + p[i].name : std::string();
        std::string to = secondary + "\\" + (order <= 0 ? p[i].name : s[j].name);
        if (compare) {
            if (order != 0 || p[i].directory != s[j].directory)
                counts.differences++;
            else if (p[i].directory)
                walk(from, to, true);
            else if (!same_contents(from, to, std::min(length_of(p[i]), length_of(s[j]))) ||
                     length_of(p[i]) != length_of(s[j]))
                counts.differences++;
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

}  // namespace

int main(int argc, char **argv)
{
    bool compare = argc == 4 && strcmp(argv[1], "compare") == 0;
    if (argc != 4 || (!compare && strcmp(argv[1], "sync") != 0)) {
        fprintf(stderr, "usage: probe sync|compare PRIMARY SECONDARY\n");
        return 2;
    }
    // A missing secondary root is made, as a Synchronise into an empty place does.
    if (!compare && !CreateDirectoryA(argv[3], nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        fail("CreateDirectory", argv[3]);
    walk(argv[2], argv[3], compare);
    if (compare)
        printf("differences %ld\n", counts.differences);
    else
        printf("copied %ld removed %ld\n", counts.copied, counts.removed);
    return counts.errors ? 1 : 0;
}
