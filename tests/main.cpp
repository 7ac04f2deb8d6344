// Test entry: brings up what the program brings up before anything else runs (the code page,
// the toolkit's error table and the built-in messages file), then runs every test.
#include <clocale>
#include <gtest/gtest.h>

#include "toolkit/core/error.h"
#include "toolkit/core/messages.h"

int main(int argc, char **argv)
{
    std::setlocale(LC_ALL, ".1252");
    static ErrorTableLink toolkit_errors;
    error_tables_reset();
    messages_reset();
    error_table_register(error_toolkit_table(), &toolkit_errors);
    if (ErrorBlock *e = messages_load(nullptr, "Messages.txt")) {
        fprintf(stderr, "messages: %s\n", e->text);
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
