// The listing worker: takes paths from its block's request ring and answers each with the
// records of its enumeration, made visible to the asking process a part at a time (so that a
// huge directory is served while it is listed) and whole at the end of each listing. It
// ends when the quit is set or the asking process has gone.
#include "toolkit/services/lister.h"

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "toolkit/services/fs.h"

const char lister_switch[] = "-lister";

namespace {

const int NAME_AT = static_cast<int>(offsetof(ObjectInfo, name));
const int AFTER_NAME = NAME_AT + static_cast<int>(sizeof(ObjectInfo::name));
const int TAIL = static_cast<int>(sizeof(ObjectInfo)) - AFTER_NAME;

const uint32_t PART = 16384;  // what is made visible at once

ListerShared *shared;
HANDLE parent;

// Whether to go on waiting: the run still wants answers. The asking process is looked at
// only now and then, since each look is a call to the system.
bool wanted(int tries)
{
    if (shared->quit)
        return false;
    return tries % 256 != 255 || WaitForSingleObject(parent, 0) == WAIT_TIMEOUT;
}

struct Answer {
    char buffer[PART];
    uint32_t used;
    bool ended;  // the run has ended
};

void answer_flush(Answer *a)
{
    uint32_t at = 0;
    for (int tries = 0; at < a->used && !a->ended; tries++) {
        uint32_t room = lister_ring_room(&shared->answers, LISTER_ANSWERS_SIZE);
        if (room == 0) {
            a->ended = !wanted(tries);
            lister_pause(tries);
            continue;
        }
        uint32_t count = a->used - at < room ? a->used - at : room;
        lister_ring_put(&shared->answers, shared->answer_bytes, LISTER_ANSWERS_SIZE, a->buffer + at, count);
        at += count;
    }
    a->used = 0;
}

void answer_put(Answer *a, const void *data, uint32_t size)
{
    if (a->used + size > PART)
        answer_flush(a);
    memcpy(a->buffer + a->used, data, size);
    a->used += size;
}

ErrorBlock *answer_object(void *context, const ObjectInfo *info, bool *stop)
{
    char record[LISTER_RECORD_MOST];
    auto *a = static_cast<Answer *>(context);
    answer_put(a, record, static_cast<uint32_t>(lister_encode(info, record)));
    *stop = a->ended;
    return nullptr;
}

// Waits for count bytes of requests; false when the run has ended.
bool request_take(void *data, uint32_t count)
{
    for (int tries = 0; lister_ring_held(&shared->requests) < count; tries++) {
        if (!wanted(tries))
            return false;
        lister_pause(tries);
    }
    lister_ring_take(&shared->requests, shared->request_bytes, LISTER_REQUESTS_SIZE, data, count);
    return true;
}

Answer answer;

}  // namespace

int lister_encode(const ObjectInfo *info, char *out)
{
    int name = static_cast<int>(strnlen(info->name, sizeof info->name - 1));
    uint16_t word = static_cast<uint16_t>(NAME_AT + TAIL + name);
    memcpy(out, &word, LISTER_HEAD);
    const char *bytes = reinterpret_cast<const char *>(info);
    memcpy(out + LISTER_HEAD, bytes, NAME_AT);
    memcpy(out + LISTER_HEAD + NAME_AT, bytes + AFTER_NAME, TAIL);
    memcpy(out + LISTER_HEAD + NAME_AT + TAIL, info->name, name);
    return LISTER_HEAD + word;
}

uint16_t lister_word(const char *record)
{
    uint16_t word;
    memcpy(&word, record, LISTER_HEAD);
    return word;
}

int lister_record_size(uint16_t word)
{
    return word == LISTER_FAILED ? LISTER_FAILED_SIZE : LISTER_HEAD + word;
}

void lister_decode(const char *record, ObjectInfo *info_out)
{
    int name = lister_word(record) - NAME_AT - TAIL;
    char *bytes = reinterpret_cast<char *>(info_out);
    memcpy(bytes, record + LISTER_HEAD, NAME_AT);
    memcpy(bytes + AFTER_NAME, record + LISTER_HEAD + NAME_AT, TAIL);
    memcpy(info_out->name, record + LISTER_HEAD + NAME_AT + TAIL, name);
    info_out->name[name] = 0;
}

void lister_name(char *buffer, int size, uint32_t process, int index)
{
    snprintf(buffer, static_cast<size_t>(size), "Local\\Twinfolds lister %lu %d",
             static_cast<unsigned long>(process), index);
}

uint32_t lister_ring_held(const ListerRing *ring)
{
    return __atomic_load_n(&ring->tail, __ATOMIC_ACQUIRE) - ring->head;
}

uint32_t lister_ring_room(const ListerRing *ring, uint32_t size)
{
    return size - (ring->tail - __atomic_load_n(&ring->head, __ATOMIC_ACQUIRE));
}

void lister_ring_put(ListerRing *ring, char *bytes, uint32_t size, const void *data, uint32_t count)
{
    uint32_t at = ring->tail % size;
    uint32_t first = count < size - at ? count : size - at;
    memcpy(bytes + at, data, first);
    memcpy(bytes, static_cast<const char *>(data) + first, count - first);
    __atomic_store_n(&ring->tail, ring->tail + count, __ATOMIC_RELEASE);
}

void lister_ring_take(ListerRing *ring, const char *bytes, uint32_t size, void *data, uint32_t count)
{
    uint32_t at = ring->head % size;
    uint32_t first = count < size - at ? count : size - at;
    memcpy(data, bytes + at, first);
    memcpy(static_cast<char *>(data) + first, bytes, count - first);
    __atomic_store_n(&ring->head, ring->head + count, __ATOMIC_RELEASE);
}

void lister_pause(int tries)
{
    if (tries < 64)
        SwitchToThread();
    else
        Sleep(1);
}

int lister_serve(uint32_t parent_id, int index)
{
    char name[64];
    lister_name(name, sizeof name, parent_id, index);
    HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    parent = OpenProcess(SYNCHRONIZE, FALSE, parent_id);
    shared = mapping ? static_cast<ListerShared *>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0))
                     : nullptr;
    if (!shared || !parent)
        return 1;
    char path[FS_LONG_PATH_SIZE];
    uint32_t length;
    while (!answer.ended && request_take(&length, sizeof length) && length < sizeof path &&
           request_take(path, length)) {
        path[length] = 0;
        ErrorBlock *e = fs_enum_each_raw(path, "*.*", answer_object, &answer);
        uint16_t word = e ? LISTER_FAILED : LISTER_END;
        answer_put(&answer, &word, LISTER_HEAD);
        if (e)
            answer_put(&answer, e, sizeof *e);
        answer_flush(&answer);
    }
    return 0;
}
