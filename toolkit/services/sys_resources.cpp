// Checked calls on the program's resources: finding, loading and enumerating them.
#include "toolkit/services/syscalls.h"
#include "toolkit/services/syserr.h"

ErrorBlock *xFindResource(HMODULE module, const char *name, const char *type, HRSRC *resource_out)
{
    HRSRC resource = FindResourceA(module, name, type);
    syserr_store(resource_out, resource);
    if (resource)
        return nullptr;
    // Reported even without a last-error code: a missing resource is always an error.
    // A numbered name is no text pointer, so it is shown as its number.
    if (IS_INTRESOURCE(name))
        return syserr_from_last("FindResource", "(#%u)",
                                       static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)));
    return syserr_from_last("FindResource", "(%s)", name);
}

ErrorBlock *xLoadResource(HMODULE module, HRSRC resource, HGLOBAL *loaded_out)
{
    HGLOBAL loaded = LoadResource(module, resource);
    syserr_store(loaded_out, loaded);
    return loaded ? nullptr : syserr_from_last("LoadResource", nullptr);
}

ErrorBlock *xSizeofResource(HMODULE module, HRSRC resource, DWORD *size_out)
{
    DWORD size = SizeofResource(module, resource);
    syserr_store(size_out, size);
    return size ? nullptr : syserr_from_last("SizeofResource", nullptr);
}

void xLockResource(HGLOBAL loaded, void **data_out)
{
    syserr_store(data_out, LockResource(loaded));
}

ErrorBlock *xEnumResourceNames(HMODULE module, const char *type, ENUMRESNAMEPROCA callback,
                               LONG_PTR parameter)
{
    if (EnumResourceNamesA(module, type, callback, parameter))
        return nullptr;
    return syserr_from_last("EnumResourceNames", nullptr);
}
