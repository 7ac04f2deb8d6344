// The Windows side of the fault-injection suite (tests/e2e/faults.py): runs the real program
// while this process holds files open without sharing, answers the program's message boxes,
// and reports what Wine shows of a path. Everything it learns goes to standard output, one
// "word: value" line per fact, for the driver to read.
//   faults_helper run [--lock PATH]... -- ARGUMENT...
//   faults_helper attributes PATH...
//   faults_helper short PATH...
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/program.h"

namespace {

int usage(void)
{
    fprintf(stderr, "usage: faults_helper run [--lock PATH]... -- ARGUMENT...\n"
                    "       faults_helper attributes PATH...\n"
                    "       faults_helper short PATH...\n");
    return 2;
}

// The stored settings of one run must not steer the next (an option left out of a command
// line keeps its stored value), so every run starts and ends without them. Every run appends
// to its log, since the suite checks that a log keeps its earlier blocks.
int run(int argc, char **argv)
{
    std::vector<HANDLE> locks;
    int i = 2;
    for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
        if (strcmp(argv[i], "--lock") != 0 || i + 1 >= argc)
            return usage();
        const char *path = argv[++i];
        HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            printf("lock-failed: %lu %s\n", GetLastError(), path);
            return 1;
        }
        printf("locked: %s\n", path);
        locks.push_back(h);
    }
    if (i >= argc)
        return usage();
    std::vector<std::string> arguments(argv + i + 1, argv + argc);
    forget_settings();
    store_raw_setting("Logappend", REG_SZ, std::string("1", 2));
    ProgramRun result = program_run(arguments);
    forget_settings();
    for (HANDLE h : locks)
        CloseHandle(h);
    for (const std::string &box : result.boxes)
        printf("box: %s\n", box.c_str());
    printf("finished: %d\n", result.finished ? 1 : 0);
    printf("exit: %lu\n", result.exit_code);
    return 0;
}

int attributes(int argc, char **argv)
{
    for (int i = 2; i < argc; i++)
        printf("attributes: %08lx %s\n", GetFileAttributesA(argv[i]), argv[i]);
    return 0;
}

// The short (8.3) name the system gives a path, or the path itself when it has none.
int short_names(int argc, char **argv)
{
    for (int i = 2; i < argc; i++) {
        char name[MAX_PATH];
        DWORD length = GetShortPathNameA(argv[i], name, sizeof name);
        printf("short: %s\n", length > 0 && length < sizeof name ? name : argv[i]);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && strcmp(argv[1], "run") == 0)
        return run(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "attributes") == 0)
        return attributes(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "short") == 0)
        return short_names(argc, argv);
    return usage();
}
