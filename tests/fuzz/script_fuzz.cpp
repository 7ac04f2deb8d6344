// Fuzz target for the removal script's text: every line lies inside the input and holds no
// control byte, every argument lies inside its line, and every name or registry path that
// passes meets the rules on its own (absolute, below a root, no wildcard, no part the system
// would read differently, shorter than its buffer). The input is the whole script.
#include <cstdint>
#include <cstring>
#include <string>

#include "uninstall/script.h"

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void check_name(const char *name)
{
    std::string n = name;
    require(n.size() < SCRIPT_NAME_SIZE && n.size() > 3);
    require(n.find_first_of("*?\"<>|") == std::string::npos);
    require(n.find(':', 2) == std::string::npos);
    require(n.back() != '\\' && n.back() != '.' && n.back() != ' ');
    require(n.find(".\\") == std::string::npos && n.find("\\\\", 1) == std::string::npos);
    require(script_is_deferred(name, name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    size_t position = 0;
    const char *line;
    size_t length;
    while (script_next_line(text, size, &position, &line, &length)) {
        require(line >= text && line + length <= text + size && length > 0);
        for (size_t i = 0; i < length; i++)
            require(static_cast<unsigned char>(line[i]) >= 32);
        const char *argument;
        size_t argument_length;
        script_command(line, length, &argument, &argument_length);
        require(argument >= line && argument + argument_length <= line + length);
        char name[SCRIPT_NAME_SIZE];
        if (script_name_accept(argument, argument_length, name))
            check_name(name);
        ScriptKeyPath path;
        if (script_key_accept(argument, argument_length, &path)) {
            require(path.key[0] && path.key[0] != '\\');
            require(!strstr(path.key, "\\\\"));
            require(path.key[strlen(path.key) - 1] != '\\');
        }
    }
    return 0;
}
