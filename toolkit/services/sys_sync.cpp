// Checked calls on named synchronisation objects: the mutex by which a running program makes
// itself known to other processes. Failures name the call and the object.
#include "toolkit/services/syscalls.h"
#include "toolkit/services/syserr.h"

ErrorBlock *xCreateMutex(SECURITY_ATTRIBUTES *security, BOOL initial_owner, const char *name,
                         HANDLE *mutex_out)
{
    HANDLE mutex = CreateMutexA(security, initial_owner, name);
    syserr_store(mutex_out, mutex);
    return mutex ? nullptr : syserr_from_last("CreateMutex", "%s", name);
}

ErrorBlock *xOpenMutex(DWORD access, BOOL inherit, const char *name, HANDLE *mutex_out)
{
    HANDLE mutex = OpenMutexA(access, inherit, name);
    syserr_store(mutex_out, mutex);
    return mutex ? nullptr : syserr_from_last("OpenMutex", "%s", name);
}
