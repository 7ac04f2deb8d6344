// Stands in, in the test prefix only, for the programs the shell opens files, folders and
// web and mail addresses with: appends its argument, one line, to the file named by
// TF_RECORDER_LOG, so that a test can see what would have been opened.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const char *log = getenv("TF_RECORDER_LOG");
    if (!log)
        return 1;
    FILE *file = fopen(log, "ab");
    if (!file)
        return 1;
    fprintf(file, "%s\r\n", argc > 1 ? argv[1] : "");
    fclose(file);
    return 0;
}
