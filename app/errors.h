// The application's error numbers and its error table; the texts are tokens of the messages
// file. Pure code: no system calls.
#ifndef TF_APP_ERRORS_H
#define TF_APP_ERRORS_H

#include "toolkit/base/error.h"

// 0x101 and 0x102 are raised by no operation; 0x107 is the scanner's (engine/scan.h), 0x108
// the run driver's (engine/run.h) and 0x109 the ignore rules' (engine/rules.h).
enum {
    ERR_BAD_VALUE = 0x103,     // "{EBADVAL}": a typed value outside its range
    ERR_MISSING_PATH = 0x104,  // "{EMISS}"
    ERR_BAD_ARGUMENT = 0x105,  // "{ECOMM}"
    ERR_CANCELLED = 0x106,     // "{ECANCEL}": the progress window's cancel
    ERR_LOSS_REFUSED = 0x10A,  // "{ENOLOSS}": the user would not delete without scrap
};

const ErrorTableRow *errors_table(void);

#endif
