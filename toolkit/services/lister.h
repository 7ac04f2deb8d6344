// The listing workers' side: the hidden mode in which the program lists directories for
// another process of itself, and what the two exchange through two rings of a block of shared
// memory. A request is a path (its length in 32 bits, then its characters); the answer is one
// record a listed object, then an end record, which carries the enumeration's error when it
// failed. The records hold an ObjectInfo as the enumeration gave it, less the unused end of
// its name. Shared memory, not pipes: under Wine every pipe read or write is a round trip
// through the system's server, which cost more than the listing it carried; the rings are
// polled, and each side sleeps a millisecond at a time only when it has nothing to do.
#ifndef TF_TOOLKIT_SERVICES_LISTER_H
#define TF_TOOLKIT_SERVICES_LISTER_H

#include <cstdint>

#include "toolkit/base/error.h"
#include "toolkit/base/fs_paths.h"

// The switch that starts the program as a worker; internal, never offered to users.
extern const char lister_switch[];

enum : uint16_t {
    LISTER_END = 0,          // the listing is complete
    LISTER_FAILED = 0xFFFF,  // an ErrorBlock follows: the enumeration's error
};
enum {
    LISTER_HEAD = 2,  // the record's length word
    LISTER_RECORD_MOST = LISTER_HEAD + static_cast<int>(sizeof(ObjectInfo)),
    LISTER_FAILED_SIZE = LISTER_HEAD + static_cast<int>(sizeof(ErrorBlock)),
};

// Writes the record of info into out (LISTER_RECORD_MOST bytes) and returns its size.
int lister_encode(const ObjectInfo *info, char *out);
// The length word of the record at record.
uint16_t lister_word(const char *record);
// The size of the whole record whose length word is word.
int lister_record_size(uint16_t word);
// Fills info_out from an object's record.
void lister_decode(const char *record, ObjectInfo *info_out);

// A ring of bytes that one process writes and another reads. The counts only grow; the
// writer moves tail, the reader head.
struct ListerRing {
    volatile uint32_t head;
    volatile uint32_t tail;
};
enum : uint32_t {
    LISTER_REQUESTS_SIZE = 32768,
    LISTER_ANSWERS_SIZE = 262144,
};
// The block one worker shares with the process it lists for, named by lister_name.
struct ListerShared {
    volatile uint32_t quit;  // set when the run ends: the worker ends
    ListerRing requests;
    ListerRing answers;
    char request_bytes[LISTER_REQUESTS_SIZE];
    char answer_bytes[LISTER_ANSWERS_SIZE];
};

// The name of worker index's block of the process id.
void lister_name(char *buffer, int size, uint32_t process, int index);
// How many bytes the ring holds to read, and how many it has room for.
uint32_t lister_ring_held(const ListerRing *ring);
uint32_t lister_ring_room(const ListerRing *ring, uint32_t size);
// Copies count bytes in (there must be room) or out (they must be held).
void lister_ring_put(ListerRing *ring, char *bytes, uint32_t size, const void *data, uint32_t count);
void lister_ring_take(ListerRing *ring, const char *bytes, uint32_t size, void *data, uint32_t count);
// One wait of a polling side: a yield for the first tries, then a millisecond's sleep.
void lister_pause(int tries);

// Serves the requests of worker index's block of the parent process (the values that follow
// lister_switch on the command line) until its quit is set or the parent has ended; the
// process's exit code.
int lister_serve(uint32_t parent, int index);

#endif
