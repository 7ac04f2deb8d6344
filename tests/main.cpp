// Test entry: brings up what the program brings up before anything else runs (the code page,
// the toolkit's error table, the system's time zone and the built-in messages file), then runs
// every test.
#include <clocale>
#include <gtest/gtest.h>

#include "toolkit/base/error.h"
#include "toolkit/base/messages.h"
#include "toolkit/base/timefmt.h"
#include "toolkit/services/clock.h"
#include "toolkit/services/messages_load.h"

int main(int argc, char **argv)
{
    std::setlocale(LC_ALL, ".1252");
    static ErrorTableLink toolkit_errors;
    error_tables_reset();
    messages_reset();
    error_table_register(error_toolkit_table(), &toolkit_errors);
    time_set_zone_source(time_system_zone);
    if (ErrorBlock *e = messages_load(nullptr, "Messages.txt")) {
        fprintf(stderr, "messages: %s\n", e->text);
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
