#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/OutputName.h"
#include "support/TestSupport.h"

namespace {

struct FileNameCase {
    const char* label;
    const char* sourcePath;
    const char* extension;
    const char* expected;
};
void PrintTo(const FileNameCase& c, std::ostream* out) { *out << c.label; }

class OutputFileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(OutputFileNameTest, ReplacesTheLastExtensionOfTheFilePart)
{
    const FileNameCase& testCase = GetParam();
    EXPECT_EQ(OutputFileName(testCase.sourcePath, testCase.extension), testCase.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputFileNameTest,
    ::testing::Values(FileNameCase{"backslashPath", "C:\\pics\\photo.jpg", "jpg", "photo.jpg"},
                      FileNameCase{"otherFormat", "C:\\pics\\photo.png", "tga", "photo.tga"},
                      FileNameCase{"fourLetterTiff", "scan.tiff", "jpg", "scan.jpg"},
                      FileNameCase{"fourLetterJpeg", "photo.jpeg", "png", "photo.png"},
                      FileNameCase{"forwardSlashes", "C:/pics/a.bmp", "jpg", "a.jpg"},
                      FileNameCase{"mixedSeparators", "/home/u/in\\box/b.tga", "bmp", "b.bmp"},
                      FileNameCase{"backslashAfterSlash", "/home/u/in/x\\c.png", "tif", "c.tif"},
                      FileNameCase{"noDot", "notes", "jpg", "notes.jpg"},
                      FileNameCase{"dotOnlyInFolder", "dir.d/README", "png", "README.png"},
                      FileNameCase{"shortName", "ab", "tga", "ab.tga"},
                      FileNameCase{"severalDots", "archive.tar.gz", "jpg", "archive.tar.jpg"},
                      FileNameCase{"formatTextInside", "a.jpg.bmp", "png", "a.jpg.png"},
                      FileNameCase{"trailingDot", "photo.", "bmp", "photo.bmp"},
                      FileNameCase{"upperCase", "/x/PHOTO.BMP", "jpg", "PHOTO.jpg"},
                      FileNameCase{"spaces", "/x/my photo.png", "jpg", "my photo.jpg"}),
    [](const ::testing::TestParamInfo<FileNameCase>& param) { return std::string(param.param.label); });

// Entries already in the working directory, and the name a new output gets.
struct CollisionCase {
    const char* label;
    std::vector<std::string> existingFiles;
    const char* wanted;
    const char* expected;
};
void PrintTo(const CollisionCase& c, std::ostream* out) { *out << c.label; }

class FreeOutputNameTest : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(FreeOutputNameTest, NeverPicksAnExistingName)
{
    const CollisionCase& testCase = GetParam();
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    for (const std::string& name : testCase.existingFiles)
        WriteBytes(name, {'x'});
    EXPECT_EQ(FreeOutputName(testCase.wanted), testCase.expected);
    // Nothing is created or touched by asking.
    EXPECT_EQ(directory.List().size(), testCase.existingFiles.size());
}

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
    std::filesystem::create_symlink("missing-target", "link.jpg");
    WriteBytes("locked.jpg", {'x'});
    std::filesystem::permissions("locked.jpg", std::filesystem::perms::none);
    EXPECT_EQ(FreeOutputName("folder.jpg"), "folder copy.jpg");
    EXPECT_EQ(FreeOutputName("link.jpg"), "link copy.jpg");
    EXPECT_EQ(FreeOutputName("locked.jpg"), "locked copy.jpg");
}

// Sources that map to one name within a job, each output written before the
// next name is chosen.
TEST(FreeOutputNameEntriesTest, SourcesWithOneNameGetNumberedCopies)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    std::vector<std::string> chosen;
    for (const char* source : {"/in/a.png", "/in/a.bmp", "C:\\in\\a.tga"}) {
        chosen.push_back(FreeOutputName(OutputFileName(source, "jpg")));
        WriteBytes(chosen.back(), {'x'});
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"a.jpg", "a copy.jpg", "a copy 2.jpg"}));
}

} // namespace
