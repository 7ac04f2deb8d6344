// Buffered output streams on real files in a temporary directory: when data reaches the
// file (the file's size is read through the stream's handle before close), modes and
// seeks, the formatted-line limit, and the errors of open and close.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "fixture.h"
#include "toolkit/services/stream.h"
#include "toolkit/services/fs.h"

namespace {

const int32_t LOG_BUFFER = 0x8000;

class StreamTest : public ::testing::Test {
protected:
    std::string path(const char *leaf) const { return tree_.path(leaf); }

    static int64_t size_on_disk(const Stream &stream)
    {
        LARGE_INTEGER size;
        EXPECT_TRUE(GetFileSizeEx(stream.file, &size));
        return size.QuadPart;
    }

    std::string contents(const char *leaf) const
    {
        return fixture::read_file(path(leaf));
    }

    void write_file(const char *leaf, const std::string &data)
    {
        Stream stream;
        ASSERT_EQ(stream_open(path(leaf).c_str(), 'w', 256, &stream), nullptr);
        ErrorBlock *e = stream_write(&stream, data.data(), int32_t(data.size()));
        ASSERT_EQ(stream_close(&stream, e, nullptr), nullptr);
    }

    static std::string pattern(size_t length, int seed = 0)
    {
        std::string data(length, 0);
        for (size_t i = 0; i < length; i++)
            data[i] = char('A' + (i * 7 + seed) % 26);
        return data;
    }

    fixture::TempTree tree_{"tf-stream-"};
};

TEST_F(StreamTest, SmallWritesReachTheFileOnlyAsWholeBuffers)
{
    Stream stream;
    ASSERT_EQ(stream_open(path("log.txt").c_str(), 'w', LOG_BUFFER, &stream), nullptr);
    EXPECT_EQ(stream.capacity, LOG_BUFFER);
    std::string data = pattern(100 * 330);
    for (int i = 0; i < 330; i++) {
        ASSERT_EQ(stream_write(&stream, data.data() + i * 100, 100), nullptr);
        // 327 writes collect 32700 bytes; the 328th fills the buffer and writes it out.
        ASSERT_EQ(size_on_disk(stream), i < 327 ? 0 : LOG_BUFFER) << "after write " << i + 1;
    }
    EXPECT_EQ(stream.position, 33000);
    ASSERT_EQ(stream_close(&stream, nullptr, nullptr), nullptr);
    EXPECT_EQ(stream.buffer, nullptr);
    EXPECT_EQ(contents("log.txt"), data);
}

TEST_F(StreamTest, LargeWritesGoStraightToTheFileInWholeBuffers)
{
    struct Case {
        int32_t before;    // bytes collected before the large write
        int32_t large;
        int64_t on_disk;   // file size right after the large write
    } cases[] = {
        {0, 2 * LOG_BUFFER + 5, 2 * LOG_BUFFER},            // two buffers direct, 5 collected
        {100, 2 * LOG_BUFFER + 5, 2 * LOG_BUFFER},          // one flushed full buffer, one direct
        {0, LOG_BUFFER, 0},                                 // one buffer into an empty one stays
        {100, LOG_BUFFER - 100, LOG_BUFFER},                // a write that fills it flushes it
        {0, LOG_BUFFER + 1, LOG_BUFFER},
    };
    for (const Case &c : cases) {
        Stream stream;
        ASSERT_EQ(stream_open(path("big.bin").c_str(), 'w', LOG_BUFFER, &stream), nullptr);
        std::string data = pattern(c.before + c.large, c.before);
        if (c.before) {
            ASSERT_EQ(stream_write(&stream, data.data(), c.before), nullptr);
        }
        int32_t written = -1;
        ASSERT_EQ(stream_write_some(&stream, data.data() + c.before, c.large, &written), nullptr);
        EXPECT_EQ(written, c.large);
        EXPECT_EQ(size_on_disk(stream), c.on_disk) << c.before << " " << c.large;
        ASSERT_EQ(stream_close(&stream, nullptr, nullptr), nullptr);
        EXPECT_EQ(contents("big.bin"), data) << c.before << " " << c.large;
    }
}

// A log's lines are each in the file once written, the header's and the actions' alike,
// appended after what the file held, long lines too.
TEST_F(StreamTest, WriteThroughHandsEachWriteToTheFile)
{
    write_file("through.txt", "earlier\r\n");
    Stream stream;
    ASSERT_EQ(stream_open(path("through.txt").c_str(), 'u', 256, &stream), nullptr);
    stream_write_through(&stream);
    stream_seek(&stream, 9);
    std::string expected = "earlier\r\n";
    for (size_t length : {10, 200, 254, 300, 600}) {
        std::string text = pattern(length, int(length));
        ASSERT_EQ(stream_line(&stream, "%s", text.c_str()), nullptr) << length;
        expected += text + "\r\n";
        EXPECT_EQ(size_on_disk(stream), int64_t(expected.size())) << length;
    }
    ASSERT_EQ(stream_write(&stream, "\r\n", 2), nullptr);
    expected += "\r\n";
    EXPECT_EQ(size_on_disk(stream), int64_t(expected.size()));
    ASSERT_EQ(stream_close(&stream, nullptr, nullptr), nullptr);
    EXPECT_EQ(contents("through.txt"), expected);
}

TEST_F(StreamTest, ModesAndSeeks)
{
    write_file("modes.txt", "hello\r\n");

    // "u" keeps the contents; a seek to the size makes the writes append.
    Stream stream;
    ASSERT_EQ(stream_open(path("modes.txt").c_str(), 'u', LOG_BUFFER, &stream), nullptr);
    stream_seek(&stream, 7);
    ASSERT_EQ(stream_printf(&stream, "%s\r\n", "world"), nullptr);
    ASSERT_EQ(stream_close(&stream, nullptr, nullptr), nullptr);
    EXPECT_EQ(contents("modes.txt"), "hello\r\nworld\r\n");

    // "u" without a seek overwrites from the start and truncates nothing.
    ASSERT_EQ(stream_open(path("modes.txt").c_str(), 'u', LOG_BUFFER, &stream), nullptr);
    ASSERT_EQ(stream_write(&stream, "J", 1), nullptr);
    ASSERT_EQ(stream_close(&stream, nullptr, nullptr), nullptr);
    EXPECT_EQ(contents("modes.txt"), "Jello\r\nworld\r\n");

    // "w" empties an existing file; "u" creates a missing one.
    ASSERT_EQ(stream_open(path("modes.txt").c_str(), 'w', LOG_BUFFER, &stream), nullptr);
    ASSERT_EQ(stream_close(&stream, nullptr, nullptr), nullptr);
    EXPECT_EQ(contents("modes.txt"), "");
    ASSERT_EQ(stream_open(path("new.txt").c_str(), 'u', LOG_BUFFER, &stream), nullptr);
    ASSERT_EQ(stream_write(&stream, "n", 1), nullptr);
    ASSERT_EQ(stream_close(&stream, nullptr, nullptr), nullptr);
    EXPECT_EQ(contents("new.txt"), "n");
}

TEST_F(StreamTest, SeeksInsideAndOutsideTheWindow)
{
    Stream stream;
    ASSERT_EQ(stream_open(path("seek.bin").c_str(), 'w', 256, &stream), nullptr);
    ASSERT_EQ(stream_write(&stream, "abcdef", 6), nullptr);
    stream_seek(&stream, 2);  // inside the window: overwritten in the buffer
    ASSERT_EQ(stream_write(&stream, "XY", 2), nullptr);
    EXPECT_EQ(size_on_disk(stream), 0);
    stream_seek(&stream, 10);  // beyond the valid bytes: the old window goes to the file
    ASSERT_EQ(stream_write(&stream, "Z", 1), nullptr);
    EXPECT_EQ(size_on_disk(stream), 6);
    stream_seek(&stream, 0);  // before the window start
    ASSERT_EQ(stream_write(&stream, "Q", 1), nullptr);
    EXPECT_EQ(size_on_disk(stream), 11);
    ASSERT_EQ(stream_close(&stream, nullptr, nullptr), nullptr);
    EXPECT_EQ(contents("seek.bin"), std::string("QbXYef\0\0\0\0Z", 11));
}

TEST_F(StreamTest, FormattedLinesUpTo1024Characters)
{
    Stream stream;
    ASSERT_EQ(stream_open(path("lines.txt").c_str(), 'w', LOG_BUFFER, &stream), nullptr);
    std::string full(1024, 'a');
    std::string over(1025, 'b');
    EXPECT_EQ(stream_printf(&stream, "%s", full.c_str()), nullptr);
    EXPECT_EQ(stream_printf(&stream, "%s", over.c_str()), nullptr);  // dropped, no error
    EXPECT_EQ(stream_printf(&stream, "%s", ""), nullptr);
    EXPECT_EQ(stream_printf(&stream, "copy:%s to %s\r\n", "C:\\a%b", "D:\\c"), nullptr);
    EXPECT_EQ(stream.position, 1024 + 21);
    ASSERT_EQ(stream_close(&stream, nullptr, nullptr), nullptr);
    EXPECT_EQ(contents("lines.txt"), full + "copy:C:\\a%b to D:\\c\r\n");
}

// Lines are never cut or dropped, whatever their length, and a "%" in an argument stays.
TEST_F(StreamTest, LinesAreWrittenWholeWithCrLf)
{
    Stream stream;
    ASSERT_EQ(stream_open(path("whole.txt").c_str(), 'w', 256, &stream), nullptr);
    std::string expected;
    for (size_t length : {0, 1, 1022, 1023, 1024, 1025, 5000}) {
        std::string text = pattern(length, int(length));
        ASSERT_EQ(stream_line(&stream, "%s", text.c_str()), nullptr) << length;
        expected += text + "\r\n";
    }
    ASSERT_EQ(stream_line(&stream, "copy:%s to %s", "C:\\a%b", "D:\\c"), nullptr);
    expected += "copy:C:\\a%b to D:\\c\r\n";
    ASSERT_EQ(stream_close(&stream, nullptr, nullptr), nullptr);
    EXPECT_EQ(contents("whole.txt"), expected);
}

TEST_F(StreamTest, OpenFailureHoldsNothing)
{
    Stream stream;
    ErrorBlock *e = stream_open(path("missing\\log.txt").c_str(), 'w', LOG_BUFFER, &stream);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_PATH_NOT_FOUND) << e->text;
    EXPECT_EQ(stream.buffer, nullptr);
}

TEST_F(StreamTest, BufferSizeIsHalvedUntilItCanBeAllocated)
{
    // Two gigabytes can never be had in a 32-bit process; some half of it can.
    const int32_t huge = 0x7FFFFF00;
    Stream stream;
    ASSERT_EQ(stream_open(path("huge.txt").c_str(), 'w', huge, &stream), nullptr);
    EXPECT_LT(stream.capacity, huge);
    int32_t size = huge;
    while (size > stream.capacity)
        size /= 2;
    EXPECT_EQ(size, stream.capacity);
    ASSERT_EQ(stream_write(&stream, "x", 1), nullptr);
    ASSERT_EQ(stream_close(&stream, nullptr, nullptr), nullptr);
    EXPECT_EQ(contents("huge.txt"), "x");
}

// Closes the stream's handle and puts a read-only one in its place, so the flush fails.
void make_flush_fail(Stream *stream, const std::string &file)
{
    CloseHandle(stream->file);
    stream->file = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(stream->file, INVALID_HANDLE_VALUE);
}

// Every failure of a write names the file after the call: at the close of a buffered
// stream, and at the write itself of one that writes through, short or long.
TEST_F(StreamTest, WriteErrorsNameTheFile)
{
    std::string file = path("named.txt");
    std::string suffix = "(WriteFile) (5) (" + file + ")";
    struct Case {
        bool through;
        size_t length;
    } cases[] = {{false, 10}, {true, 10}, {true, 1000}};
    for (const Case &c : cases) {
        Stream stream;
        ASSERT_EQ(stream_open(file.c_str(), 'w', 256, &stream), nullptr);
        if (c.through)
            stream_write_through(&stream);
        make_flush_fail(&stream, file);
        std::string text = pattern(c.length);
        ErrorBlock *e = stream_write(&stream, text.data(), int32_t(text.size()));
        if (!c.through) {
            ASSERT_EQ(e, nullptr);
            e = stream_close(&stream, nullptr, nullptr);
        } else {
            ErrorBlock failure = e ? *e : ErrorBlock{};
            (void)stream_close(&stream, nullptr, nullptr);  // the write's error is the one tested
            e = &failure;
            ASSERT_NE(failure.number, 0) << "no error from the write of " << c.length;
        }
        EXPECT_EQ(e->number, ERROR_ACCESS_DENIED) << e->text;
        std::string shown = e->text;
        ASSERT_GE(shown.size(), suffix.size()) << shown;
        EXPECT_EQ(shown.substr(shown.size() - suffix.size()), suffix) << c.through << " " << c.length;
    }
}

TEST_F(StreamTest, CloseReportsTheFlushErrorUnlessOneIsPending)
{
    Stream stream;
    ASSERT_EQ(stream_open(path("fail.txt").c_str(), 'w', LOG_BUFFER, &stream), nullptr);
    ASSERT_EQ(stream_write(&stream, "lost", 4), nullptr);
    make_flush_fail(&stream, path("fail.txt"));
    ErrorBlock *e = stream_close(&stream, nullptr, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_ACCESS_DENIED) << e->text;
    EXPECT_NE(strstr(e->text, "WriteFile"), nullptr) << e->text;
    EXPECT_EQ(stream.buffer, nullptr);

    // A pending error from a failed system call shares its block with the flush's failure;
    // the close returns it unchanged all the same.
    HANDLE unused;
    ErrorBlock *pending = fs_open(path("missing\\x.txt").c_str(), 'w', &unused);
    ASSERT_NE(pending, nullptr);
    ErrorBlock expected = *pending;
    ASSERT_EQ(stream_open(path("fail.txt").c_str(), 'w', LOG_BUFFER, &stream), nullptr);
    ASSERT_EQ(stream_write(&stream, "lost", 4), nullptr);
    make_flush_fail(&stream, path("fail.txt"));
    e = stream_close(&stream, pending, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, expected.number);
    EXPECT_STREQ(e->text, expected.text);
}

}  // namespace
