// Error tables and the shared error block. Every error_from_* call overwrites the one shared
// block, so an error that must live while others are made is held in its owner's block. Each
// thread has a block of its own: the copiers of a run (copiers.h) fail side by side.
#include "toolkit/base/error.h"
#include "toolkit/base/messages.h"

#include <cstdio>
#include <cstring>

namespace {

thread_local ErrorBlock shared_error;
ErrorTableLink *table_head;

const ErrorTableRow toolkit_table[] = {
    {1, "Not enough memory, or not within *desktop world."},
    {2, "{EME}"},
    {3, "{ERD}"},
    {4, "{EWR}"},
    {5, "Memory is corrupt!"},
    {6, "{EINT}"},
    {7, "{ETEMP}"},
    {8, "{ENOTF}"},
    {9, "{ESVDG}"},
    {10, "{ENOWS}"},
    {11, "{EUXDS}"},
    {12, "{EUXRF}"},
    {13, "{EMEMAF}"},
    {14, "{EMEMBF}"},
    {15, "{EMEMAD}"},
    {16, "{EMEMFE}"},
    {17, "{EMEMCH}"},
    {18, "{EMEMBAD}"},
    {19, "{ENOTOKVAL}"},
    {20, "{ENOEVENT}"},
    {21, "{ETEMPX}"},
    {22, "{ETEMPF}"},
    {23, "{EREP}"},
    {24, "{ESCAN}"},
    {26, "{ELCAN}"},
    {27, "{EBADREG}"},
    {28, "{ENOTFOUND}"},
    {29, "{ENOPRINTER}"},
    {30, "{EMAXSTRING}"},
    {31, "{EUNKFT}"},
    {0, nullptr},
};

// Copies at most size - 1 characters and terminates.
void copy_cut(char *destination, const char *source, size_t size)
{
    size_t n = strlen(source);
    if (n >= size)
        n = size - 1;
    memcpy(destination, source, n);
    destination[n] = 0;
}

// Expands the format's tokens, formats it with the arguments and expands the result again,
// so that tokens arriving through the arguments are expanded too.
ErrorBlock *format_shared(int32_t number, const char *format, va_list args)
{
    char work[256];
    char text[sizeof shared_error.text];
    copy_cut(work, format, sizeof work);
    messages_expand(work, sizeof work);
    // Formatted into a local buffer first: an argument may point into the shared block.
    int n = vsnprintf(text, sizeof text, work, args);
    if (n < 0 || n >= static_cast<int>(sizeof text))
        text[sizeof text - 1] = 0;
    memcpy(shared_error.text, text, sizeof text);
    messages_expand(shared_error.text, sizeof shared_error.text);
    shared_error.number = number;
    return &shared_error;
}

}  // namespace

void error_tables_reset(void)
{
    table_head = nullptr;
}

void error_table_register(const ErrorTableRow *table, ErrorTableLink *link)
{
    link->table = table;
    link->next = table_head;
    table_head = link;
}

const ErrorTableRow *error_toolkit_table(void)
{
    return toolkit_table;
}

namespace {

const ErrorTableRow *find_row(int32_t number)
{
    for (const ErrorTableLink *link = table_head; link; link = link->next)
        for (const ErrorTableRow *row = link->table; row->number; row++)
            if (row->number == number)
                return row;
    return nullptr;
}

}  // namespace

const char *error_lookup(int32_t number)
{
    const ErrorTableRow *row = find_row(number);
    return row ? row->text : "{ENOE}";
}

ErrorSeverity error_severity(int32_t number)
{
    const ErrorTableRow *row = find_row(number);
    return row ? row->severity : ERRSEV_STOP;
}

ErrorBlock *error_from_number(int32_t number)
{
    if (!number)
        return nullptr;
    shared_error.number = number;
    copy_cut(shared_error.text, error_lookup(number), sizeof shared_error.text);
    messages_expand(shared_error.text, sizeof shared_error.text);
    return &shared_error;
}

ErrorBlock *error_from_number_va(int32_t number, va_list args)
{
    return format_shared(number, error_lookup(number), args);
}

ErrorBlock *error_from_number_args(int32_t number, ...)
{
    va_list args;
    va_start(args, number);
    ErrorBlock *e = error_from_number_va(number, args);
    va_end(args);
    return e;
}

ErrorBlock *error_from_format_va(int32_t number, const char *format, va_list args)
{
    return format_shared(number, format, args);
}

ErrorBlock *error_from_format(int32_t number, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ErrorBlock *e = format_shared(number, format, args);
    va_end(args);
    return e;
}

ErrorBlock *error_hold(ErrorBlock *owner, const ErrorBlock *e)
{
    if (!e)
        return nullptr;
    if (e != owner)
        *owner = *e;
    return owner;
}
