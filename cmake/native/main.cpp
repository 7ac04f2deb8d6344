// Entry of the native test program: the messages file is read from the source tree, as the
// Windows program reads it from its resources, then every test runs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "toolkit/base/error.h"
#include "toolkit/base/messages.h"

int main(int argc, char **argv)
{
    static ErrorTableLink toolkit_errors;
    error_tables_reset();
    messages_reset();
    error_table_register(error_toolkit_table(), &toolkit_errors);
    std::ifstream file(TF_MESSAGES_FILE, std::ios::binary);
    std::stringstream data;
    data << file.rdbuf();
    std::string text = data.str();
    if (text.empty() || messages_load_data(text.data(), text.size())) {
        fprintf(stderr, "cannot load %s\n", TF_MESSAGES_FILE);
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
