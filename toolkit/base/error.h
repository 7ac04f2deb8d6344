// Error blocks and error tables: how every fallible operation reports failure (a pointer to an
// ErrorBlock, null for success). Texts are expanded from tokens by the messages store
// (messages.h). Showing one to the user is error_report (toolkit/desktop/error_report.h).
#ifndef TF_TOOLKIT_BASE_ERROR_H
#define TF_TOOLKIT_BASE_ERROR_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct ErrorBlock {
    int32_t number;
    char text[252];
};
static_assert(sizeof(ErrorBlock) == 256, "ErrorBlock layout is binary");

// How grave an error is, which the message box shows by its icon: a row names it for its
// number, and every number without one is an error.
enum ErrorSeverity {
    ERRSEV_STOP,
    ERRSEV_WARNING,  // the work was done, but not all of it
    ERRSEV_INFO,     // nothing went wrong: the user stopped it
};

struct ErrorTableRow {
    int32_t number;
    const char *text;
    ErrorSeverity severity = ERRSEV_STOP;
};

struct ErrorTableLink {
    ErrorTableLink *next;
    const ErrorTableRow *table;
};

// Toolkit error numbers raised by this system.
enum {
    ERR_NOMEM_DESKTOP = 1,
    ERR_NOMEM = 2,
    ERR_READ = 3,
    ERR_WRITE = 4,
    ERR_CORRUPT = 5,
    ERR_NOTOKVAL = 19,
    ERR_NOEVENT = 20,
    ERR_TEMPX = 21,
    ERR_REP = 23,
    ERR_SCAN = 24,
    ERR_BADREG = 27,
    ERR_NOTFOUND = 28,
    ERR_MAXSTRING = 30,
};

// Error tables: the newest registered table is searched first.
void error_tables_reset(void);
void error_table_register(const ErrorTableRow *table, ErrorTableLink *link);
const ErrorTableRow *error_toolkit_table(void);
// The text of the first row with the number, or "{ENOE}".
const char *error_lookup(int32_t number);
// The severity of the first row with the number; an error without one.
ErrorSeverity error_severity(int32_t number);

// Fill the shared error block, which the next of these calls fills again. error_from_number
// returns null for number 0.
[[nodiscard]] ErrorBlock *error_from_number(int32_t number);
[[nodiscard]] ErrorBlock *error_from_number_args(int32_t number, ...);
[[nodiscard]] ErrorBlock *error_from_number_va(int32_t number, va_list args);
[[nodiscard]] ErrorBlock *error_from_format(int32_t number, const char *format, ...);
[[nodiscard]] ErrorBlock *error_from_format_va(int32_t number, const char *format, va_list args);

// Holds error e in the owner's block and returns that block (null for null). An owner that
// makes more calls while an error lives, calls that may fail and fill the shared blocks again,
// holds the error in a block of its own first and passes that block up; the block keeps the
// error until its owner holds the next.
[[nodiscard]] ErrorBlock *error_hold(ErrorBlock *owner, const ErrorBlock *e);

#endif
