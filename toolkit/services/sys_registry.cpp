// Checked registry calls. Registry functions return their error code instead of setting the
// last-error code, so failures are reported with that code. The end of an enumeration is
// reported through an end flag, not as an error.
#include "toolkit/services/syscalls.h"
#include "toolkit/services/syserr.h"

// Makes registry calls and turns a code other than 0 (ERROR_SUCCESS) into an error block, adding
// the sub-key or value name where the call takes one from the caller. The two enumeration calls
// first pick out ERROR_NO_MORE_ITEMS, which sets the end flag and gives null. A key obtained by
// creating or opening it is released with xRegCloseKey.
ErrorBlock *xRegSetValueEx(HKEY key, const char *value_name, DWORD reserved, DWORD type,
                           const BYTE *data, DWORD size)
{
    LONG code = RegSetValueExA(key, value_name, reserved, type, data, size);
    return code ? syserr_from_code(code, "RegSetValueEx", "%s", value_name) : nullptr;
}

ErrorBlock *xRegCloseKey(HKEY key)
{
    LONG code = RegCloseKey(key);
    return code ? syserr_from_code(code, "RegCloseKey", nullptr) : nullptr;
}

ErrorBlock *xRegCreateKeyEx(HKEY key, const char *sub_key, DWORD reserved, const char *class_name,
                            DWORD options, REGSAM access, SECURITY_ATTRIBUTES *security,
                            HKEY *key_out, DWORD *disposition_out)
{
    // The cast is needed because the Win32 declaration takes the class name as a non-const
    // pointer. An existing key is opened rather than refused, and the disposition tells which of
    // the two happened.
    LONG code = RegCreateKeyExA(key, sub_key, reserved, const_cast<char *>(class_name), options,
                                access, security, key_out, disposition_out);
    return code ? syserr_from_code(code, "RegCreateKey", "%s", sub_key) : nullptr;
}

ErrorBlock *xRegOpenKeyEx(HKEY key, const char *sub_key, DWORD options, REGSAM access,
                          HKEY *key_out)
{
    LONG code = RegOpenKeyExA(key, sub_key, options, access, key_out);
    return code ? syserr_from_code(code, "RegOpenKey", "%s", sub_key) : nullptr;
}

ErrorBlock *xRegEnumKeyEx(HKEY key, DWORD index, char *name, DWORD *name_size, DWORD *reserved,
                          char *class_name, DWORD *class_size, FILETIME *last_write, int *end_out)
{
    *end_out = 0;
    // *name_size is the buffer size on entry and the name's length on return, so a loop must set
    // it again before each index.
    LONG code = RegEnumKeyExA(key, index, name, name_size, reserved, class_name, class_size,
                              last_write);
    // With two sub-keys, indexes 0 and 1 leave the flag at 0 and index 2 sets it to 1.
    if (code == ERROR_NO_MORE_ITEMS) {
        *end_out = 1;
        return nullptr;
    }
    return code ? syserr_from_code(code, "RegEnumKey", nullptr) : nullptr;
}

ErrorBlock *xRegQueryValueEx(HKEY key, const char *value_name, DWORD *reserved, DWORD *type,
                             BYTE *data, DWORD *size)
{
    // With null data and a size pointer, the call succeeds and gives the size needed. Too small a
    // buffer is reported as ERROR_MORE_DATA.
    LONG code = RegQueryValueExA(key, value_name, reserved, type, data, size);
    return code ? syserr_from_code(code, "RegQueryValueEx", "%s", value_name) : nullptr;
}

ErrorBlock *xRegEnumValue(HKEY key, DWORD index, char *name, DWORD *name_size, DWORD *reserved,
                          DWORD *type, BYTE *data, DWORD *data_size, int *end_out)
{
    *end_out = 0;
    LONG code = RegEnumValueA(key, index, name, name_size, reserved, type, data, data_size);
    if (code == ERROR_NO_MORE_ITEMS) {
        *end_out = 1;
        return nullptr;
    }
    return code ? syserr_from_code(code, "RegEnumValue", nullptr) : nullptr;
}

ErrorBlock *xRegDeleteKey(HKEY key, const char *sub_key)
{
    LONG code = RegDeleteKeyA(key, sub_key);
    return code ? syserr_from_code(code, "RegDeleteKey", "%s", sub_key) : nullptr;
}

ErrorBlock *xRegDeleteValue(HKEY key, const char *value_name)
{
    // Deleting a value that does not exist is an error too (ERROR_FILE_NOT_FOUND), which a caller
    // may want to let pass.
    LONG code = RegDeleteValueA(key, value_name);
    return code ? syserr_from_code(code, "RegDeleteValue", "%s", value_name) : nullptr;
}
