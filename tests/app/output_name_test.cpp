/*
 * Checks how FreeOutputName finds a name that no entry in the folder has yet, by adding " copy",
 * then " copy 2" and so on before the last extension. Each test works inside a temporary directory
 * of its own, so the names are plain relative ones. The table covers ordinary files, and the tests
 * after it cover entries of other kinds and a run of several outputs. Asking for a name reserves
 * nothing, so an output has to be written before the next name is asked for.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/OutputName.h"
#include "app/OutputPath.h"
#include "support/TestSupport.h"

namespace {

// Entries already in the working directory, and the name a new output gets.
struct CollisionCase {
    const char* label;
    // Must be distinct names, as their number is compared with the number of entries in the folder
    // afterwards.
    std::vector<std::string> existingFiles;
    const char* wanted;
    const char* expected;
};
// GoogleTest picks this up to show a case by its label instead of dumping its bytes.
void PrintTo(const CollisionCase& c, std::ostream* out) { *out << c.label; }

class FreeOutputNameTest : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(FreeOutputNameTest, NeverPicksAnExistingName)
{
    const CollisionCase& testCase = GetParam();
    TemporaryDirectory directory;
    // Declared after directory and therefore destroyed before it.
    ScopedWorkingDirectory cwd(directory.Path());
    for (const std::string& name : testCase.existingFiles)
        WriteBytes(name, {'x'});
    const CollisionName free = FreeOutputName(testCase.wanted);
    EXPECT_EQ(free.Path(), testCase.expected);
    // The plain name is kept, so a commit that finds this one taken goes on
    // with its next number.
    EXPECT_EQ(free.plainName, testCase.wanted);
    // Nothing is created or touched by asking.
    EXPECT_EQ(directory.List().size(), testCase.existingFiles.size());
}

// In firstFreeNumber the numbers 2 and 4 are taken, so the gap at 3 is used and not 5. caseMatters
// relies on a file system that tells upper from lower case. The labels become test names, so they
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Collisions, FreeOutputNameTest,
    ::testing::Values(CollisionCase{"free", {}, "photo.jpg", "photo.jpg"},
                      CollisionCase{"taken", {"photo.jpg"}, "photo.jpg", "photo copy.jpg"},
                      CollisionCase{"copyTakenToo", {"photo.jpg", "photo copy.jpg"}, "photo.jpg", "photo copy 2.jpg"},
                      CollisionCase{"firstFreeNumber",
                                    {"photo.jpg", "photo copy.jpg", "photo copy 2.jpg", "photo copy 4.jpg"},
                                    "photo.jpg",
                                    "photo copy 3.jpg"},
                      CollisionCase{"onlyCopyExists", {"photo copy.jpg"}, "photo.jpg", "photo.jpg"},
                      CollisionCase{"otherExtension", {"photo.png"}, "photo.jpg", "photo.jpg"},
                      CollisionCase{"caseMatters", {"PHOTO.JPG"}, "photo.jpg", "photo.jpg"},
                      CollisionCase{"severalDots", {"a.b.tga"}, "a.b.tga", "a.b copy.tga"},
                      CollisionCase{"noExtension", {"notes"}, "notes", "notes copy"}),
    [](const ::testing::TestParamInfo<CollisionCase>& param) { return std::string(param.param.label); });

TEST(FreeOutputNameEntriesTest, FoldersUnreadableFilesAndDanglingLinksCountAsTaken)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    std::filesystem::create_directory("folder.jpg");
    // The target does not exist, so a check that follows links would call this name free.
    std::filesystem::create_symlink("missing-target", "link.jpg");
    WriteBytes("locked.jpg", {'x'});
    std::filesystem::permissions("locked.jpg", std::filesystem::perms::none);
    EXPECT_EQ(FreeOutputName("folder.jpg").Path(), "folder copy.jpg");
    EXPECT_EQ(FreeOutputName("link.jpg").Path(), "link copy.jpg");
    EXPECT_EQ(FreeOutputName("locked.jpg").Path(), "locked copy.jpg");
}

// Sources that map to one name within a job, each output written before the
// next name is chosen.
TEST(FreeOutputNameEntriesTest, SourcesWithOneNameGetNumberedCopies)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    std::vector<std::string> chosen;
    // All three sources want a.jpg, the last one through backslashes and a drive letter.
    for (const char* source : {"/in/a.png", "/in/a.bmp", "C:\\in\\a.tga"}) {
        chosen.push_back(FreeOutputName(WantedOutputPath({}, 0, source, "jpg")).Path());
        // Makes the name taken for the next round; without it a.jpg would be chosen three times.
        WriteBytes(chosen.back(), {'x'});
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"a.jpg", "a copy.jpg", "a copy 2.jpg"}));
}

} // namespace
