// Fuzz target for the validation-string operations: walking, finding, locating, replacing and
// escaping into buffers of exactly the size they are given, conditions and click flags.
// Input: a letter, a buffer size, then the string (the text to put in runs after a 0 byte).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/base/validation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    char letter = static_cast<char>(data[0]);
    int capacity = 1 + data[1] % 64;
    std::string rest(reinterpret_cast<const char *>(data + 2), size - 2);
    std::string string = rest.substr(0, rest.find('\0'));
    std::string text = rest.find('\0') == std::string::npos ? "" : rest.substr(rest.find('\0') + 1);
    text = text.substr(0, text.find('\0'));

    for (const char *p = string.c_str(); *p;) {
        char found;
        std::vector<char> argument(capacity);
        const char *next = validation_next_command(p, &found, argument.data(), capacity);
        if (next <= p && *p)
            __builtin_trap();   // the walk must move on
        p = next;
    }
    std::vector<char> buffer(capacity);
    validation_find_argument(string.c_str(), letter, buffer.data(), capacity);
    const char *start, *end, *string_end;
    validation_locate_command(letter, string.c_str(), &start, &end, &string_end);

    std::vector<char> escaped(capacity);
    validation_escape(escaped.data(), text.c_str(), capacity);
    // The string in a buffer of exactly its own size plus the capacity.
    size_t room = string.size() + 1 + capacity % 8;
    std::vector<char> edited(room);
    memcpy(edited.data(), string.c_str(), string.size() + 1);
    validation_replace_argument(letter, escaped.data(), edited.data(), static_cast<int>(room));
    if (strlen(edited.data()) >= room)
        __builtin_trap();

    bool own_grey;
    validation_condition(string.c_str(), true, data[1], &own_grey);
    validation_click_flags(string.c_str());
    return 0;
}
