/*
 * Checks the parser for the text of /proc/self/maps, the address lookup over its result and the
 * reader that fills the buffer. The first two run on a fixed sample with good and malformed lines,
 * the last on the test process itself. All of them work in arrays the caller provides, so capacity
 * limits are part of what is checked.
 */
#include "platform/ProcMaps.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The path is taken by its length, not up to a NUL.
std::string PathOf(const MemoryMapping& mapping) {
    return std::string(mapping.path, mapping.pathLength);
}

// Eight lines, of which six count: the line of plain words and the one with its end below its
// start are skipped.
constexpr char kMaps[] =
    "55d0c0a00000-55d0c0a05000 r--p 00000000 fd:01 1234                       /opt/my app/zel\n"
    "55d0c0a05000-55d0c0a09000 r-xp 00005000 fd:01 1234                       /opt/my app/zel\n"
    "not a mapping line\n"
    "7f0000000000-7f0000021000 rw-p 00000000 00:00 0 \n"
    "7f0000100000-7f0000101000 r-xp 0000a000 08:02 99 /usr/lib/libold.so (deleted)\n"
    "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0                          [stack]\n"
    "7ffd00030000-7ffd00020000 rw-p 00000000 00:00 0\n" // ends before it starts
    "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]";

} // namespace

TEST(ProcMaps, ParsesEveryWellFormedLine) {
    MemoryMapping mappings[16];
    // The minus one leaves out the literal's NUL, so the text ends right after "[vsyscall]".
    const std::size_t count = ParseProcMaps(kMaps, sizeof kMaps - 1, mappings, 16);
    ASSERT_EQ(count, 6U);

    EXPECT_EQ(mappings[0].start, 0x55d0c0a00000U);
    EXPECT_EQ(mappings[0].end, 0x55d0c0a05000U);
    EXPECT_TRUE(mappings[0].readable);
    EXPECT_FALSE(mappings[0].executable);
    EXPECT_EQ(mappings[0].inode, 1234U);
    EXPECT_EQ(PathOf(mappings[0]), "/opt/my app/zel"); // blanks in a path stay

    EXPECT_TRUE(mappings[1].executable);
    EXPECT_EQ(mappings[1].offset, 0x5000U);
    EXPECT_EQ(PathOf(mappings[2]), "");
    EXPECT_EQ(mappings[2].inode, 0U);
    EXPECT_EQ(PathOf(mappings[3]), "/usr/lib/libold.so (deleted)");
    EXPECT_EQ(PathOf(mappings[4]), "[stack]");
    EXPECT_FALSE(mappings[5].readable); // a mapping on the last line, without line break
    EXPECT_EQ(mappings[5].end, 0xffffffffff601000U);
}

TEST(ProcMaps, KeepsWithinCapacityAndFindsByAddress) {
    MemoryMapping mappings[2];
    // Six lines would qualify; parsing stops at the array's capacity and returns what was stored.
    ASSERT_EQ(ParseProcMaps(kMaps, sizeof kMaps - 1, mappings, 2), 2U);

    EXPECT_EQ(FindMapping(mappings, 2, 0x55d0c0a00000), &mappings[0]);
    EXPECT_EQ(FindMapping(mappings, 2, 0x55d0c0a04fff), &mappings[0]);
    EXPECT_EQ(FindMapping(mappings, 2, 0x55d0c0a05000), &mappings[1]); // the end is exclusive
    // One past the second mapping, and no third was stored.
    EXPECT_EQ(FindMapping(mappings, 2, 0x55d0c0a09000), nullptr);
}

TEST(ProcMaps, ReadsThisProcessMapsWithWholeLinesOnly) {
    // Static, as 1 MiB is much to put on the stack.
    static char buffer[1 << 20];
    const std::size_t full = ReadProcSelfMaps(buffer, sizeof buffer);
    ASSERT_GT(full, 0U);
    // A result below the buffer size shows the whole text fitted.
    ASSERT_LT(full, sizeof buffer);

    // Too small for the full text, so the reader must drop the line it cannot finish.
    const std::size_t cut = ReadProcSelfMaps(buffer, 200);
    ASSERT_GT(cut, 0U);
    EXPECT_LE(cut, 200U);
    EXPECT_EQ(buffer[cut - 1], '\n');
}
