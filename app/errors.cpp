// The application's error table.
#include "app/errors.h"

#include "engine/rules.h"
#include "engine/run.h"

namespace {

// Ties error numbers to message tokens and, for two rows, a severity; new rows go above the
// closing zero row.
const ErrorTableRow app_errors[] = {
    {0x101, "{EREPDEC}"},
    {0x102, "{EREPNEG}"},
    {ERR_BAD_VALUE, "{EBADVAL}"},
    {ERR_MISSING_PATH, "{EMISS}"},
    {ERR_BAD_ARGUMENT, "{ECOMM}"},
    {ERR_CANCELLED, "{ECANCEL}", ERRSEV_INFO},
    {0x107, "{EEMPTY}"},
    {ERR_MIRROR_INCOMPLETE, "{EINCOMPLETE}", ERRSEV_WARNING},
    {ERR_BLANK_RULE, "{EBLANKRULE}"},
    {ERR_LOSS_REFUSED, "{ENOLOSS}"},
    {0, nullptr},
};

}  // namespace

// The table has static storage, so the pointer app_initialise registers stays valid until exit.
const ErrorTableRow *errors_table(void)
{
    return app_errors;
}
