/*
 * Exercises AtomicFileWriter on real temporary folders, looking at the folder's entries before and
 * after each step. Bytes go to a temporary entry first; Commit moves them to the wanted name, and
 * a writer destroyed without it removes the entry. By default a name that is already taken is left
 * alone and another is chosen, while ExistingTarget::Replaced puts the new file over the old one.
 * The last failure, the last committed path, the test's space limit and the commit hook live
 * outside the writer, so tests clear or restore the ones they set.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/AtomicFileWriter.h"
#include "formats/CodecStatus.h"
#include "formats/NoReplaceCommit.h"
#include "formats/ScopedCollisionName.h"
#include "support/TestSupport.h"

namespace {

TEST(AtomicFileWriterTest, CommitRenamesIntoPlace)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("out.bin");
    {
        AtomicFileWriter writer(path);
        ASSERT_TRUE(writer.IsOpen());
        ASSERT_TRUE(writer.Write("abc", 3));
        // The temporary sits in the target's own folder, because a rename cannot cross file
        // systems.
        EXPECT_EQ(directory.List().size(), 1u);
        EXPECT_NE(directory.List()[0], "out.bin") << "nothing appears under the real name before Commit";
        ASSERT_TRUE(writer.Commit());
    }
    EXPECT_EQ(directory.List(), std::vector<std::string>{"out.bin"});
    EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IRUSR, 0u);
    EXPECT_NE(info.st_mode & S_IWUSR, 0u);
}

TEST(AtomicFileWriterTest, AbandonedWriteRemovesTemporaryAndKeepsExisting)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("keep.bin");
    WriteBytes(path, {9});
    {
        AtomicFileWriter writer(path);
        // The block ends without Commit, so the writer's destructor has to clean up.
        ASSERT_TRUE(writer.Write("partial", 7));
    }
    EXPECT_EQ(directory.List(), std::vector<std::string>{"keep.bin"});
    EXPECT_EQ(ReadBytes(path), std::vector<std::uint8_t>{9});
}

// A file the caller owns by name is replaced in one rename: a reader that
// holds the old file (here a second link to it) keeps it whole, and the
// name shows the new one with the mode asked for, whatever the umask.
TEST(AtomicFileWriterTest, ReplacingCommitPutsTheNewFileAtTheNameInOneRename)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("thumb.png");
    WriteBytes(path, {1, 2, 3});
    // A hard link shares the old file's data, so a writer that emptied and refilled the file in
    // place would change "held" as well.
    ASSERT_EQ(link(path.c_str(), directory.File("held").c_str()), 0);
    // With no bits masked, 0600 can only come from the mode passed to the writer. The umask
    // belongs to the whole process, so it is put back afterwards.
    const mode_t previousMask = umask(0);
    {
        AtomicFileWriter writer(path, ExistingTarget::Replaced, 0600);
        ASSERT_TRUE(writer.Write("new", 3));
        EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{1, 2, 3})) << "the old file stays until Commit";
        ASSERT_TRUE(writer.Commit());
    }
    umask(previousMask);
    EXPECT_EQ(LastCommittedPath(), path);
    EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(ReadBytes(directory.File("held")), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(directory.List(), (std::vector<std::string>{"held", "thumb.png"}));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask 07777 drops the file type from st_mode and keeps the permission and special bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(AtomicFileWriterTest, ReplacingCommitThatCannotRenameKeepsTheEntry)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("taken");
    // A plain file cannot be renamed over a folder, which makes Commit fail after the write itself
    // has succeeded.
    std::filesystem::create_directories(directory.Path() / "taken" / "inside");
    {
        AtomicFileWriter writer(path, ExistingTarget::Replaced);
        ASSERT_TRUE(writer.Write("x", 1));
        // Clears older failures, so the status read below must come from this Commit.
        ClearCodecFailure();
        EXPECT_FALSE(writer.Commit());
        EXPECT_EQ(LastCodecFailure().status, CodecStatus::WriteFailed);
    }
    EXPECT_EQ(directory.List(), std::vector<std::string>{"taken"});
    EXPECT_TRUE(std::filesystem::is_directory(directory.Path() / "taken" / "inside"));
}

TEST(AtomicFileWriterTest, MissingFolderFailsToOpen)
{
    TemporaryDirectory directory;
    AtomicFileWriter writer(directory.File("no/such/out.bin"));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::CannotOpen);
    // A writer that failed to open still takes calls and answers false to each.
    EXPECT_FALSE(writer.Write("x", 1));
    EXPECT_FALSE(writer.Commit());
}

TEST(AtomicFileWriterTest, WriteErrorIsReportedAtCommit)
{
    // A disk with room for a little: the stream's writes fail with ENOSPC,
    // the file is not committed, and the full disk is noted for the batch.
    TemporaryDirectory directory;
    ClearCodecFailure();
    SetWriteSpaceForTesting(1000);
    {
        AtomicFileWriter writer(directory.File("x.bin"));
        ASSERT_TRUE(writer.IsOpen());
        // 65536 bytes, far more than the 1000 that the limit allows.
        std::vector<char> block(1 << 16, 'x');
        // The result is not checked, because a stream may hold bytes back and meet the error only
        // when it flushes. Commit is where the failure must show.
        writer.Write(block.data(), block.size());
        EXPECT_FALSE(writer.Commit());
    }
    // Lifts the limit again, which would otherwise reach the writes of later tests.
    SetWriteSpaceForTesting(-1);
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::WriteFailed);
    EXPECT_NE(LastCodecFailure().reason.find("No space left"), std::string::npos) << LastCodecFailure().reason;
    EXPECT_TRUE(LastCodecFailure().diskFull);
    EXPECT_TRUE(directory.List().empty());
    ClearCodecFailure();
    EXPECT_FALSE(LastCodecFailure().diskFull);
}

// A writer handed a chosen collision name ("s05 copy.jpg") learns its plain
// name and number from a live scope spelling it; when another program takes
// it just before the commit, the file goes to the plain name's next number.
std::string gapName;

std::vector<std::string> SortedNames(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

void TakeInTheGap(const std::string& candidate)
{
    // Plays the other program. It acts on the one name in gapName, so the writer's next candidate
    // stays free, and the exists check keeps it from writing the file twice.
    if (candidate == gapName && !std::filesystem::exists(candidate))
        WriteBytes(candidate, {'m', 'i', 'n', 'e'});
}

struct ScopeCase {
    const char* label;
    std::optional<CollisionName> outer;
    std::optional<CollisionName> inner;
    const char* expected;
};

TEST(AtomicFileWriterTest, ANameTakenInTheGapContinuesTheScopedSequence)
{
    // {"s05.jpg", 1} spells "s05 copy.jpg", so the sequence goes on with number 2. If no live
    // scope spells the target, the target itself is taken as the plain name and gets its own first
    // copy, "s05 copy copy.jpg". An inner scope that does not match must not hide an outer one
    // that does.
    const ScopeCase cases[] = {
        {"noScope", {}, {}, "s05 copy copy.jpg"},
        {"scopeSpellsTheTarget", CollisionName{"s05.jpg", 1}, {}, "s05 copy 2.jpg"},
        {"scopeOfAnotherName", CollisionName{"t.jpg", 1}, {}, "s05 copy copy.jpg"},
        {"outerScopeSpellsTheTarget", CollisionName{"s05.jpg", 1}, CollisionName{"0001 - s05.jpg", 0},
         "s05 copy 2.jpg"},
        {"innerScopeSpellsTheTarget", CollisionName{"t.jpg", 0}, CollisionName{"s05.jpg", 1}, "s05 copy 2.jpg"},
    };
    SetCommitRaceHookForTesting(TakeInTheGap);
    for (const ScopeCase& scopeCase : cases) {
        SCOPED_TRACE(scopeCase.label);
        TemporaryDirectory directory;
        // Candidates are compared with gapName as plain relative names, so the test works inside
        // the folder. Declared after `directory`, this is destroyed before it.
        ScopedWorkingDirectory cwd(directory.Path());
        WriteBytes("s05.jpg", {9});
        gapName = "s05 copy.jpg";
        // Both scopes are declared before the writer, so they are still alive at Commit, and the
        // inner one ends before the outer.
        std::optional<ScopedCollisionName> outer;
        std::optional<ScopedCollisionName> inner;
        if (scopeCase.outer)
            outer.emplace(*scopeCase.outer);
        if (scopeCase.inner)
            inner.emplace(*scopeCase.inner);
        AtomicFileWriter writer("s05 copy.jpg");
        ASSERT_TRUE(writer.Write("abc", 3));
        ASSERT_TRUE(writer.Commit());
        EXPECT_EQ(LastCommittedPath(), scopeCase.expected);
        EXPECT_EQ(ReadBytes(scopeCase.expected), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
        EXPECT_EQ(ReadBytes("s05 copy.jpg"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
        EXPECT_EQ(ReadBytes("s05.jpg"), std::vector<std::uint8_t>{9});
        // Where the expected name sorts differs by case. Matching the full list also shows that no
        // temporary was left.
        EXPECT_EQ(directory.List(), SortedNames({"s05 copy.jpg", "s05.jpg", scopeCase.expected}));
    }
    SetCommitRaceHookForTesting(nullptr);
}

} // namespace
