/*
 * Drives the memory reader and the file reader through one table of reads and skips, so both must
 * report the same counts, positions and end state. RunSteps does the walking and checks each step
 * against the block's own bytes. Separate tests cover the memory reader's direct pointer and paths
 * that can't be opened as files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/FileReader.h"
#include "formats/MemoryReader.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One step of a walk and what the reader must show after it.
struct ReaderStep {
    enum Kind { Read, Skip } kind;
    std::uint32_t count;
    // Skip steps leave this at 0 and RunSteps doesn't look at it for them.
    std::uint32_t expectedRead; // bytes a Read returns
    std::uint64_t expectedPosition;
    bool expectedAtEnd;
};

struct ReaderCase {
    // Labels failures and also names the case's file in the FileReader test, so it must be usable
    // as a file name.
    const char* name;
    std::uint32_t size;
    std::vector<ReaderStep> steps;
};

// Requests beyond the end must be clamped: with 5 bytes, a read of 3 and then of 100 returns 3 and
// then 2. The skip of 0xFFFFFFFF from position 2 would wrap to 1 in 32-bit arithmetic, but must
// stop at 5.
const std::vector<ReaderCase> kReaderCases{
    {"readsInTurn",
     10,
     {{ReaderStep::Read, 4, 4, 4, false}, {ReaderStep::Read, 6, 6, 10, true}, {ReaderStep::Read, 1, 0, 10, true}}},
    {"readClampedAtEnd", 5, {{ReaderStep::Read, 3, 3, 3, false}, {ReaderStep::Read, 100, 2, 5, true}}},
    {"skipClampedAtEnd", 5, {{ReaderStep::Skip, 2, 0, 2, false}, {ReaderStep::Skip, 0xFFFFFFFFu, 0, 5, true}}},
    {"skipThenRead", 8, {{ReaderStep::Skip, 5, 0, 5, false}, {ReaderStep::Read, 8, 3, 8, true}}},
    {"emptyBlock", 0, {{ReaderStep::Read, 4, 0, 0, true}, {ReaderStep::Skip, 4, 0, 0, true}}},
};

// Runs the steps against either reader; `source` holds the block's bytes.
template <class Reader>
void RunSteps(Reader& reader, const ReaderCase& c, const Bytes& source)
{
    // Must hold the largest count a Read step asks for, which is 100 in the table.
    Bytes buffer(256, 0);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const ReaderStep& step = c.steps[i];
        // Taken before the read moves the position, because it locates the expected bytes in
        // source.
        const std::uint64_t before = reader.Position();
        if (step.kind == ReaderStep::Read) {
            EXPECT_EQ(reader.Read(buffer.data(), step.count), step.expectedRead) << c.name << " step " << i;
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + step.expectedRead,
                                   source.begin() + static_cast<std::ptrdiff_t>(before)))
                << c.name << " step " << i;
        } else {
            reader.Skip(step.count);
        }
        EXPECT_EQ(reader.Position(), step.expectedPosition) << c.name << " step " << i;
        EXPECT_EQ(reader.AtEnd(), step.expectedAtEnd) << c.name << " step " << i;
        // After skipping 5 of 8 bytes, 3 must remain.
        EXPECT_EQ(reader.Remaining(), c.size - step.expectedPosition) << c.name << " step " << i;
    }
}

TEST(MemoryReaderTest, ReadsAndSkipsWithinTheBlock)
{
    for (const ReaderCase& c : kReaderCases) {
        const Bytes block = SeededBytes(c.size, c.size);
        MemoryReader reader(block.data(), c.size);
        RunSteps(reader, c, block);
    }
}

TEST(FileReaderTest, ReadsAndSkipsWithinTheFile)
{
    TemporaryDirectory directory;
    for (const ReaderCase& c : kReaderCases) {
        const Bytes contents = SeededBytes(c.size, c.size);
        const std::string path = directory.File(std::string(c.name) + ".bin");
        WriteBytes(path, contents);
        FileReader reader(path);
        ASSERT_TRUE(reader.IsOpen());
        RunSteps(reader, c, contents);
    }
}

TEST(MemoryReaderTest, CurrentPointsAtThePosition)
{
    const Bytes block{1, 2, 3, 4};
    MemoryReader reader(block.data(), 4);
    reader.Skip(2);
    EXPECT_EQ(*reader.Current(), 3);
}

TEST(FileReaderTest, MissingFileOrDirectoryIsNotOpen)
{
    TemporaryDirectory directory;
    // A directory needs its own case because some platforms let one be opened for reading like a
    // file.
    for (const std::string& path : {directory.File("missing.bin"), directory.Path().string()}) {
        FileReader reader(path);
        EXPECT_FALSE(reader.IsOpen()) << path;
        std::uint8_t byte = 0;
        EXPECT_EQ(reader.Read(&byte, 1), 0u);
    }
}

} // namespace
