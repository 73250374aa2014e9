/*
 * Moves a finished file to a wanted name and checks that files already there keep their bytes
 * while the new one goes on to a copy name. One suite compares candidate names as plain text; the
 * other commits real files in a temporary directory, once by rename and once by link. The commit
 * method and the race hook are settings outside the fixture, so SetUp chooses the method and
 * TearDown resets both. The gap tests also share racedPath with the hook and must set it before
 * they commit.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "formats/NoReplaceCommit.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The label becomes part of the test's name, so it holds letters only, while name may hold dots
// and slashes. Number 0 stands for the name itself, 1 for the bare " copy", and from 2 on the
// number is written out.
struct CandidateCase {
    const char* label;
    const char* name;
    std::uint64_t number;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the struct's
// raw bytes.
void PrintTo(const CandidateCase& testCase, std::ostream* out) { *out << testCase.label; }

class CollisionCandidateTest : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(CollisionCandidateTest, FollowsTheCopyRule)
{
    EXPECT_EQ(CollisionCandidate(GetParam().name, GetParam().number), GetParam().expected);
}

// For "a.b.png" and 3 the suffix goes before the last dot, giving "a.b copy 3.png". In
// "out.d/notes" the last dot belongs to the folder, so the suffix goes at the end.
INSTANTIATE_TEST_SUITE_P(
    Names, CollisionCandidateTest,
    ::testing::Values(CandidateCase{"theNameItself", "photo.jpg", 0, "photo.jpg"},
                      CandidateCase{"firstCopy", "photo.jpg", 1, "photo copy.jpg"},
                      CandidateCase{"numberedCopy", "photo.jpg", 2, "photo copy 2.jpg"},
                      CandidateCase{"lastDotOnly", "a.b.png", 3, "a.b copy 3.png"},
                      CandidateCase{"noExtension", "notes", 1, "notes copy"},
                      CandidateCase{"dotInFolderOnly", "out.d/notes", 1, "out.d/notes copy"},
                      CandidateCase{"inAFolder", "out/photo.jpg", 1, "out/photo copy.jpg"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

// Both ways of refusing an existing name: the rename flag, and link + unlink
// for file systems without it.
enum class CommitMethod { Rename, Link };
void PrintTo(CommitMethod method, std::ostream* out) { *out << (method == CommitMethod::Rename ? "rename" : "link"); }

class NoReplaceCommitTest : public ::testing::TestWithParam<CommitMethod> {
protected:
    void SetUp() override { SetCommitByLinkForTesting(GetParam() == CommitMethod::Link); }
    void TearDown() override
    {
        // Later tests in the same process would otherwise run with this test's method and hook.
        SetCommitByLinkForTesting(false);
        SetCommitRaceHookForTesting(nullptr);
    }

    // Clears the message first, so whatever failure holds afterwards comes from this commit.
    std::string Commit(const std::string& wanted)
    {
        failure.clear();
        return CommitWithoutReplacing(temporary, CollisionName{directory.File(wanted), firstNumber}, failure);
    }
    // An empty path gives an empty name, which is how a failed commit shows up in the comparisons.
    std::string Name(const std::string& path) const { return std::filesystem::path(path).filename().string(); }

    TemporaryDirectory directory;
    // Its initialiser calls directory.File, so directory has to be declared before it.
    std::string temporary = directory.File(".pending");
    std::string failure;
    std::uint64_t firstNumber = 0;
};

TEST_P(NoReplaceCommitTest, TakesTheWantedNameWhenFree)
{
    WriteBytes(temporary, {1, 2, 3});
    EXPECT_EQ(Name(Commit("out.png")), "out.png");
    EXPECT_EQ(directory.List(), std::vector<std::string>{"out.png"});
    EXPECT_EQ(ReadBytes(directory.File("out.png")), (Bytes{1, 2, 3}));
}

TEST_P(NoReplaceCommitTest, TakenNamesAndDanglingLinksMoveToTheNextCopy)
{
    WriteBytes(directory.File("out.png"), {9});
    // The link's target does not exist, so a check that follows links would call the name free
    // although the link occupies it.
    ASSERT_EQ(symlink("nowhere", directory.File("out copy.png").c_str()), 0);
    WriteBytes(temporary, {1});
    EXPECT_EQ(Name(Commit("out.png")), "out copy 2.png");
    EXPECT_EQ(ReadBytes(directory.File("out.png")), Bytes{9});
    // is_symlink looks at the link itself; exists would follow it and answer false.
    EXPECT_TRUE(std::filesystem::is_symlink(directory.File("out copy.png")));
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

// Another program creates the name after any check could have been made and
// just before the move: its file stays, ours takes the next name.
std::string racedPath;
// The hook is handed nothing but the candidate, hence racedPath at namespace scope. Other
// candidates pass untouched, and the existence check leaves a file that is already there as it is.
void CreateNameInTheGap(const std::string& candidate)
{
    if (candidate == racedPath && !std::filesystem::exists(candidate))
        WriteBytes(candidate, {'m', 'i', 'n', 'e'});
}

TEST_P(NoReplaceCommitTest, ANameTakenInTheGapIsNeverReplaced)
{
    racedPath = directory.File("big.png");
    SetCommitRaceHookForTesting(CreateNameInTheGap);
    WriteBytes(temporary, {1});
    EXPECT_EQ(Name(Commit("big.png")), "big copy.png");
    EXPECT_EQ(ReadBytes(directory.File("big.png")), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(ReadBytes(directory.File("big copy.png")), Bytes{1});
}

// A commit handed a chosen collision name goes on with the plain name's next
// number when that name is taken in the gap; a plain name that looks like a
// copy is a plain name of its own.
struct GapCase {
    const char* label;
    const char* plainName;
    // The number the commit starts from, as if the names before it had already been found taken.
    std::uint64_t firstNumber;
    std::vector<std::string> existing;
    const char* takenInTheGap;
    const char* expected;
};
// In nextNumberTakenToo the commit starts at 1, loses "s05 copy.jpg" in the gap, finds number 2 on
// disk and ends at "s05 copy 3.jpg".
const GapCase gapCases[] = {
    {"plainNameTaken", "s05.jpg", 0, {}, "s05.jpg", "s05 copy.jpg"},
    {"firstCopyTaken", "s05.jpg", 1, {"s05.jpg"}, "s05 copy.jpg", "s05 copy 2.jpg"},
    {"numberedCopyTaken", "s05.jpg", 2, {"s05.jpg", "s05 copy.jpg"}, "s05 copy 2.jpg", "s05 copy 3.jpg"},
    {"nextNumberTakenToo", "s05.jpg", 1, {"s05.jpg", "s05 copy 2.jpg"}, "s05 copy.jpg", "s05 copy 3.jpg"},
    {"copyAsPlainName", "s05 copy.jpg", 0, {}, "s05 copy.jpg", "s05 copy copy.jpg"},
};

TEST_P(NoReplaceCommitTest, ANameTakenInTheGapContinuesThePlainNamesSequence)
{
    SetCommitRaceHookForTesting(CreateNameInTheGap);
    for (const GapCase& gapCase : gapCases) {
        SCOPED_TRACE(gapCase.label);
        // A folder of its own for each case, since leftovers of the one before would occupy names
        // this one expects to be free.
        TemporaryDirectory folder;
        std::vector<std::string> expectedList = gapCase.existing;
        for (const std::string& name : gapCase.existing)
            WriteBytes(folder.File(name), {9});
        const std::string pending = folder.File(".pending");
        WriteBytes(pending, {1});
        racedPath = folder.File(gapCase.takenInTheGap);
        // The plain name and the number travel separately. A ready-made "s05 copy.jpg" would count
        // as a plain name and lead to "s05 copy copy.jpg".
        const CollisionName wanted{folder.File(gapCase.plainName), gapCase.firstNumber};
        const std::string placed = CommitWithoutReplacing(pending, wanted, failure);
        EXPECT_EQ(Name(placed), gapCase.expected);
        EXPECT_EQ(ReadBytes(folder.File(gapCase.expected)), Bytes{1});
        EXPECT_EQ(ReadBytes(folder.File(gapCase.takenInTheGap)), (Bytes{'m', 'i', 'n', 'e'}));
        for (const std::string& name : gapCase.existing)
            EXPECT_EQ(ReadBytes(folder.File(name)), Bytes{9}) << name;
        expectedList.push_back(gapCase.takenInTheGap);
        expectedList.push_back(gapCase.expected);
        // The names were appended case by case, and the vectors are compared element by element,
        // so the order has to match the listing's.
        std::sort(expectedList.begin(), expectedList.end());
        EXPECT_EQ(folder.List(), expectedList);
    }
}

TEST_P(NoReplaceCommitTest, OtherFailuresKeepTheFileAndSayWhy)
{
    WriteBytes(temporary, {1});
    // The folder "missing" is not created, so the move fails for a reason other than a taken name,
    // and trying further numbers could not help.
    EXPECT_EQ(Commit("missing/out.png"), "");
    EXPECT_NE(failure.find("No such file"), std::string::npos) << failure;
    EXPECT_EQ(ReadBytes(temporary), Bytes{1});
}

INSTANTIATE_TEST_SUITE_P(Methods, NoReplaceCommitTest, ::testing::Values(CommitMethod::Rename, CommitMethod::Link),
                         [](const auto& caseInfo) { return caseInfo.param == CommitMethod::Rename ? "Rename" : "Link"; });

} // namespace
