// Memory blocks and plain heap memory: sizes, chunked growth and shrinking, failures.
#include <gtest/gtest.h>

#include <cstring>

#include "toolkit/base/memory.h"

TEST(Memory, ZeroSizedBlocksAreValid)
{
    char *block = nullptr;
    long size = -1;
    ASSERT_EQ(mem_block_alloc(&block, 0), nullptr);
    ASSERT_NE(block, nullptr);
    mem_block_size(&block, &size);
    EXPECT_EQ(size, 0);
    mem_block_free(&block);
    EXPECT_EQ(block, nullptr);

    char *plain = nullptr;
    ASSERT_EQ(mem_alloc(&plain, 0), nullptr);
    ASSERT_NE(plain, nullptr);
    plain[0] = 'x';
    mem_free(&plain);
    EXPECT_EQ(plain, nullptr);
}

TEST(Memory, ExtendFollowsTheChunkPolicy)
{
    struct Case {
        long start;  // -1: no block yet
        long minimum;
        long chunk;
        long expected;
    } cases[] = {
        {-1, 2600, 1280, 2600},   // a new block gets the larger of minimum and chunk
        {-1, 100, 1280, 1280},
        {1280, 2600, 1280, 3840},
        {1280, 1280, 1280, 2560}, // exactly full grows by one chunk
        {5000, 100, 1280, 1280},  // more than a chunk to spare shrinks
        {2000, 1000, 1280, 2000}, // within one chunk of spare: unchanged
    };
    for (const Case &c : cases) {
        char *block = nullptr;
        if (c.start >= 0) {
            ASSERT_EQ(mem_block_alloc(&block, c.start), nullptr);
        }
        ASSERT_EQ(mem_block_extend(&block, c.minimum, c.chunk), nullptr);
        long size = 0;
        mem_block_size(&block, &size);
        EXPECT_EQ(size, c.expected) << c.start << " " << c.minimum;
        mem_block_free(&block);

        char *plain = nullptr;
        if (c.start >= 0) {
            ASSERT_EQ(mem_alloc(&plain, c.start), nullptr);
        }
        ASSERT_EQ(mem_extend(&plain, c.minimum, c.chunk), nullptr);
        memset(plain, 1, c.expected);  // the plain allocation really has that size
        mem_free(&plain);
    }
}

TEST(Memory, ResizeKeepsContentAndZeroFillsGrowth)
{
    unsigned char *block = nullptr;
    ASSERT_EQ(mem_block_alloc(&block, 4), nullptr);
    memcpy(block, "abcd", 4);
    ASSERT_EQ(mem_block_resize(&block, 64), nullptr);
    EXPECT_EQ(memcmp(block, "abcd", 4), 0);
    for (int i = 4; i < 64; i++)
        ASSERT_EQ(block[i], 0) << i;
    mem_block_free(&block);
}

TEST(Memory, FailuresLeaveTheAnchorUnchanged)
{
    char *block = nullptr;
    ASSERT_EQ(mem_block_alloc(&block, 8), nullptr);
    strcpy(block, "keep");
    char *before = block;

    ErrorBlock *e = mem_block_resize(&block, -1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 5);
    EXPECT_STREQ(e->text, "Memory is corrupt!");
    EXPECT_EQ(block, before);

#ifdef _WIN32
    // A 32-bit process cannot have 2 GiB in one piece: the heap refuses.
    e = mem_block_resize(&block, 0x7FFFFFF0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 2);
    EXPECT_STREQ(e->text, "Not enough memory.");
    EXPECT_EQ(block, before);
    EXPECT_STREQ(block, "keep");
#endif
    mem_block_free(&block);

    char *plain = nullptr;
    e = mem_alloc(&plain, -5);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 5);
    EXPECT_STREQ(e->text, "Memory is corrupt!");
    EXPECT_EQ(plain, nullptr);
}

// Tables that grow a record at a time: the number of resizes follows the log of the size, the
// content stays and what is added is zero; only mem_block_fit gives memory back.
TEST(Memory, ProportionalGrowthResizesLogarithmicallyAndOnlyFitShrinks)
{
    for (bool fit : {false, true}) {
        unsigned char *block = nullptr;
        int resizes = 0;
        long size = 0;
        for (long used = 1; used <= 200000; used++) {
            ASSERT_EQ(fit ? mem_block_fit(&block, used) : mem_block_grow(&block, used), nullptr);
            long now;
            mem_block_size(&block, &now);
            ASSERT_GE(now, used);
            if (now != size)
                resizes++;
            size = now;
            ASSERT_EQ(block[used - 1], 0) << used;
            block[used - 1] = static_cast<unsigned char>(used);
        }
        EXPECT_LE(resizes, 30) << fit;
        EXPECT_EQ(block[99999], static_cast<unsigned char>(100000));

        // Little still needed: mem_block_grow keeps the memory, mem_block_fit gives most of it back
        // and keeps what is in use.
        ASSERT_EQ(fit ? mem_block_fit(&block, 1000) : mem_block_grow(&block, 1000), nullptr);
        long after;
        mem_block_size(&block, &after);
        if (fit) {
            EXPECT_GE(after, 1000);
            EXPECT_LT(after, 2000);
        } else {
            EXPECT_EQ(after, size);
        }
        EXPECT_EQ(block[999], static_cast<unsigned char>(1000));
        mem_block_free(&block);
    }

    char *block = nullptr;
    ASSERT_EQ(mem_block_alloc(&block, 8), nullptr);
    ErrorBlock *e = mem_block_grow(&block, -1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 5);
    EXPECT_STREQ(e->text, "Memory is corrupt!");
    mem_block_free(&block);
}
