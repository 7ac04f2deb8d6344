// Checked calls on synchronisation objects: the mutex by which a running program makes itself
// known to other processes, and the threads of a pool. Failures name the
// call and the object.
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

ErrorBlock *xCreateThread(LPTHREAD_START_ROUTINE start, void *parameter, HANDLE *thread_out)
{
    HANDLE thread = CreateThread(nullptr, 0, start, parameter, 0, nullptr);
    syserr_store(thread_out, thread);
    return thread ? nullptr : syserr_from_last("CreateThread", nullptr);
}
