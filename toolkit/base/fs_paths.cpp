// Path text: joining with one separator, leaf names, extensions, the file type of a name,
// the length limit of working copies, the names of partial copies and the time and error
// numbers the callers test. Touches no file and makes no system call.
#include "toolkit/base/fs_paths.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "toolkit/base/filetype.h"
#include "toolkit/base/strings.h"

namespace {

// What a too-long path's error shows of it: "String too long (%s)" must keep its closing
// bracket inside the error's 252 bytes, so a longer path loses its middle.
const size_t SHOWN_HEAD = 90;
const size_t SHOWN_TAIL = 100;
// The message of a name made cut short is longer, so it shows less of the name.
const size_t CUT_SHOWN_HEAD = 80;
const size_t CUT_SHOWN_TAIL = 90;

const char PARTIAL_DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// The extension's dot, or the terminator when the leaf has none: the last dot after the last
// separator or space, as the shell's extension finder has it. Every scanned entry is typed by
// its extension, and the shell's own finder would load the shell and window libraries into a
// run that needs neither.
const char *find_extension(const char *path)
{
    const char *dot = nullptr;
    const char *p = path;
    for (; *p; p++) {
        if (*p == '\\' || *p == ' ')
            dot = nullptr;
        else if (*p == '.')
            dot = p;
    }
    return dot ? dot : p;
}

char *find_extension(char *path)
{
    return const_cast<char *>(find_extension(static_cast<const char *>(path)));
}

// The start of the leaf as the shell's leaf finder has it: after the last "\\", "/" or ":"
// that is followed by something other than a separator.
const char *find_file_name(const char *path)
{
    const char *leaf = path;
    for (const char *p = path; *p; p++) {
        if ((*p == '\\' || *p == '/' || *p == ':') && p[1] && p[1] != '\\' && p[1] != '/')
            leaf = p + 1;
    }
    return leaf;
}

// Moves at back over the continuation bytes of a character of UTF-8 text, or forward when
// forward; text that is not UTF-8 (the code page's bytes) has none.
size_t character_start(std::string_view text, size_t at, bool forward, bool utf8)
{
    while (utf8 && at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        at += forward ? 1 : -1;
    return at;
}

// Appends text to shown, doubling braces, which the error text would take for tokens.
void append_shown(std::string_view text, char *shown, size_t *used)
{
    for (char c : text) {
        if (c == '{')
            shown[(*used)++] = '{';
        shown[(*used)++] = c;
    }
}

}  // namespace

void fs_shown_name(const char *name, size_t head, size_t tail, char *shown)
{
    size_t used = 0;
    std::string_view whole(name ? name : "");
    if (whole.size() <= head + tail + 3) {
        append_shown(whole, shown, &used);
    } else {
        // Cut between characters: a UTF-8 character is never split.
        bool utf8 = fs_utf8_valid(whole.data());
        size_t head_end = character_start(whole, head, false, utf8);
        size_t tail_start = character_start(whole, whole.size() - tail, true, utf8);
        append_shown(whole.substr(0, head_end), shown, &used);
        append_shown("...", shown, &used);
        append_shown(whole.substr(tail_start), shown, &used);
    }
    shown[used] = 0;
}

ErrorBlock *fs_too_long(const char *name)
{
    char shown[fs_shown_size(SHOWN_HEAD, SHOWN_TAIL)];
    fs_shown_name(name, SHOWN_HEAD, SHOWN_TAIL, shown);
    return error_from_format(ERR_MAXSTRING, "{EPATHLONG}", shown);
}

ErrorBlock *fs_cut_short(const char *name)
{
    char shown[fs_shown_size(CUT_SHOWN_HEAD, CUT_SHOWN_TAIL)];
    fs_shown_name(name, CUT_SHOWN_HEAD, CUT_SHOWN_TAIL, shown);
    return error_from_format(ERR_MAXSTRING, "{ENAMECUT}", shown);
}

bool fs_path_fits(const char *name)
{
    return strlen(name) < FS_PATH_SIZE && fs_name_chars(name) < FS_PATH_CHARS;
}

ErrorBlock *fs_name_fits(const char *name)
{
    return name && !fs_path_fits(name) ? fs_too_long(name) : nullptr;
}

bool fs_partial_name(char *buffer, int size, const char *destination, uint32_t attempt)
{
    const char *leaf = fs_leaf(destination);
    size_t directory = static_cast<size_t>(leaf - destination);  // with its separator
    // As many characters as the leaf, which the system counts (never more bytes).
    size_t length = fs_name_chars(leaf);
    if (length == 0 || directory + length >= static_cast<size_t>(size))
        return false;
    // "~" and the attempt's number in base 36, padded with noughts to the leaf's length; a
    // leaf of one character gets the number alone. A leaf that is one of the names itself
    // is passed over: the numbers from its own on name the next ones.
    size_t first = length > 1 ? 1 : 0;
    uint64_t own = 0;
    bool candidate = first == 0 || leaf[0] == '~';
    for (size_t i = first; candidate && i < length; i++) {
        const char *digit = strchr(PARTIAL_DIGITS, tolower(static_cast<unsigned char>(leaf[i])));
        candidate = digit && *digit && own <= UINT32_MAX;
        own = own * 36 + static_cast<uint64_t>(candidate ? digit - PARTIAL_DIGITS : 0);
    }
    uint64_t number = attempt;
    if (candidate && number >= own)
        number++;
    memcpy(buffer, destination, directory);
    char *name = buffer + directory;
    name[0] = '~';
    name[length] = 0;
    for (size_t i = length; i > first; i--) {
        name[i - 1] = PARTIAL_DIGITS[number % 36];
        number /= 36;
    }
    return number == 0;
}

namespace {

// The device names, which Windows gives to its devices whatever the directory and whatever
// the extension ("aux.c" is the device AUX).
bool is_device_name(const char *leaf)
{
    static const char *const devices[] = {"CON", "PRN", "AUX", "NUL"};
    size_t stem = strcspn(leaf, ".");
    for (const char *device : devices) {
        if (stem == 3 && strings_compare_ci_n(leaf, device, 3) == 0)
            return true;
    }
    return stem == 4 && (strings_compare_ci_n(leaf, "COM", 3) == 0 || strings_compare_ci_n(leaf, "LPT", 3) == 0) &&
           leaf[3] >= '1' && leaf[3] <= '9';
}

}  // namespace

bool fs_name_forbidden(const char *leaf)
{
    size_t length = strlen(leaf);
    if (length && (leaf[length - 1] == '.' || leaf[length - 1] == ' '))
        return strcmp(leaf, ".") != 0 && strcmp(leaf, "..") != 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(leaf); *c; c++) {
        if (*c < 32 || strchr("<>:\"/\\|?*", *c))
            return true;
    }
    return is_device_name(leaf);
}

ErrorBlock *fs_strcat(char *path, int size, const char *leaf)
{
    char *end = path + strlen(path);
    if (end == path || end[-1] != '\\') {
        if (end >= path + size - 1)
            return error_from_number_args(ERR_MAXSTRING, "fs_strcat");
        *end++ = '\\';
    }
    return strings_copy_path(end, leaf, static_cast<int>(path + size - end));
}

ErrorBlock *fs_join(char *buffer, int size, const char *directory, const char *leaf)
{
    ErrorBlock *e = strings_copy_path(buffer, directory, size);
    if (!e)
        e = fs_strcat(buffer, size, leaf);
    return e;
}

const char *fs_leaf(const char *path)
{
    // A backslash wins over a later forward slash, which wins over a drive colon.
    for (const char *separator = "\\/:"; *separator; separator++) {
        if (const char *last = strrchr(path, *separator))
            return last + 1;
    }
    return path;
}

char *fs_leaf(char *path)
{
    return const_cast<char *>(fs_leaf(static_cast<const char *>(path)));
}

int fs_ext_differs(const char *path, const char *extension)
{
    const char *dot = find_extension(path);
    if (*dot != '.')
        return 1;
    return strings_compare_ci(dot + 1, extension) != 0;
}

ErrorBlock *fs_set_ext(char *path, int size, const char *extension)
{
    char *dot = find_extension(path);
    if (*dot == '.' && strings_compare_ci(dot + 1, extension) == 0)
        return nullptr;
    size_t keep = (*dot == '.' ? dot : path + strlen(path)) - path;
    if (keep + 1 + strlen(extension) >= static_cast<size_t>(size))
        return error_from_number_args(ERR_MAXSTRING, "fs_set_ext");
    path[keep] = '.';
    strcpy(path + keep + 1, extension);
    return nullptr;
}

ErrorBlock *fs_insert_before_ext(char *path, int size, const char *text)
{
    size_t length = strlen(path);
    size_t insert = strlen(text);
    if (length + insert >= static_cast<size_t>(size))
        return error_from_number_args(ERR_MAXSTRING, "fs_insert_before_ext");
    char *dot = find_extension(path);
    // Without an extension dot is the terminator, so the text is appended.
    memmove(dot + insert, dot, strlen(dot) + 1);
    memcpy(dot, text, insert);
    return nullptr;
}

int fs_file_type(const char *path)
{
    int32_t type = FILETYPE_DATA;
    const char *dot = find_extension(path);
    if (*dot == '.') {
        filetype_of_extension(&type, dot + 1);
        return type;
    }
    // Names without a dot may carry the type after a comma, as in readme,fff.
    const char *comma = strrchr(path, ',');
    if (comma && comma > find_file_name(path)) {
        filetype_of_extension(&type, comma + 1);
        return type;
    }
    return FILETYPE_DATA;
}

int64_t fs_time_from_file_time(int64_t file_time)
{
    return (file_time - FS_FILE_TIME_1900) / FS_FILE_TIME_PER_CENTISECOND;
}

bool fs_error_exists(const ErrorBlock *error)
{
    return error && (error->number == FS_ERROR_FILE_EXISTS || error->number == FS_ERROR_ALREADY_EXISTS);
}
