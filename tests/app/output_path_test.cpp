/*
 * Checks how WantedOutputPath joins the output folder, a mirrored subfolder, the name made from a
 * template and the new extension. Two tables of cases share one parameterised test: the first
 * varies the source path with an empty placement, the second varies the placement. Separate tests
 * cover the size tokens and the way NameTemplateForBoxes extends a template so that several
 * outputs of one source get different names. Those checks work on text alone, while the
 * CreateOutputFolders tests make real folders inside a temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/OutputPath.h"
#include "support/TestSupport.h"

namespace {

struct OutputPathCase {
    const char* label;
    OutputPlacement placement;
    // Position of the source in the batch, which selects its entry in the placement's list of
    // subfolders.
    std::size_t index;
    const char* sourcePath;
    // Given without a dot; the dot is added when the path is joined.
    const char* extension;
    const char* expected;
};

class WantedOutputPathTest : public ::testing::TestWithParam<OutputPathCase> {};

TEST_P(WantedOutputPathTest, JoinsFolderTemplateAndExtension)
{
    const OutputPathCase& testCase = GetParam();
    EXPECT_EQ(WantedOutputPath(testCase.placement, testCase.index, testCase.sourcePath, testCase.extension),
              testCase.expected);
}

// Source 0 goes straight into out, source 1 into out/2024 and source 2 into out/2024/jan.
const OutputPlacement kMirrored{"out", "", {"", "2024", "2024/jan"}};

// An empty placement leaves just the source's stem and the new extension. Both kinds of slash
// separate folders, even mixed in one path. The stem ends at the last dot of the file name, so
// archive.tar.gz gives archive.tar, while the dot in dir.d/README belongs to the folder and cuts
// nothing off.
INSTANTIATE_TEST_SUITE_P(
    SourceNames, WantedOutputPathTest,
    ::testing::Values(OutputPathCase{"backslashPath", {}, 0, "C:\\pics\\photo.jpg", "jpg", "photo.jpg"},
                      OutputPathCase{"otherFormat", {}, 0, "C:\\pics\\photo.png", "tga", "photo.tga"},
                      OutputPathCase{"fourLetterTiff", {}, 0, "scan.tiff", "jpg", "scan.jpg"},
                      OutputPathCase{"forwardSlashes", {}, 0, "C:/pics/a.bmp", "jpg", "a.jpg"},
                      OutputPathCase{"mixedSeparators", {}, 0, "/home/u/in\\box/b.tga", "bmp", "b.bmp"},
                      OutputPathCase{"noDot", {}, 0, "notes", "jpg", "notes.jpg"},
                      OutputPathCase{"dotOnlyInFolder", {}, 0, "dir.d/README", "png", "README.png"},
                      OutputPathCase{"severalDots", {}, 0, "archive.tar.gz", "jpg", "archive.tar.jpg"},
                      OutputPathCase{"trailingDot", {}, 0, "photo.", "bmp", "photo.bmp"},
                      OutputPathCase{"upperCase", {}, 0, "/x/PHOTO.BMP", "jpg", "PHOTO.jpg"},
                      OutputPathCase{"spaces", {}, 0, "/x/my photo.png", "jpg", "my photo.jpg"}),
    [](const ::testing::TestParamInfo<OutputPathCase>& param) { return std::string(param.param.label); });

// An empty template stands for the stem, and each %s is replaced, so a.b.png with "%s-%s" gives
// a.b-a.b. There is no escape for a percent sign: in "%d%%s" the %d and the next % stay as written
// and the %s after them becomes a. Index 9 lies past the three subfolders of kMirrored and falls
// back to the folder itself. With no folder the path starts at the subfolder, without a leading
// slash.
INSTANTIATE_TEST_SUITE_P(
    Placements, WantedOutputPathTest,
    ::testing::Values(OutputPathCase{"folder", {"thumbs", "", {}}, 0, "in/a.png", "jpg", "thumbs/a.jpg"},
                      OutputPathCase{"folderWithSlash", {"/tmp/t/", "", {}}, 0, "a.png", "png", "/tmp/t/a.png"},
                      OutputPathCase{"prefixTemplate", {"", "tn_%s", {}}, 0, "in/a.png", "jpg", "tn_a.jpg"},
                      OutputPathCase{"stemTwice", {"o", "%s-%s", {}}, 0, "a.b.png", "tga", "o/a.b-a.b.tga"},
                      OutputPathCase{"noStem", {"", "thumb", {}}, 0, "a.png", "jpg", "thumb.jpg"},
                      OutputPathCase{"otherPercentKept", {"", "%d%%s", {}}, 0, "a.png", "jpg", "%d%a.jpg"},
                      OutputPathCase{"mirroredTop", kMirrored, 0, "p/a.png", "jpg", "out/a.jpg"},
                      OutputPathCase{"mirroredSub", kMirrored, 1, "p/2024/a.png", "jpg", "out/2024/a.jpg"},
                      OutputPathCase{"mirroredDeep", kMirrored, 2, "p/2024/jan/a.png", "jpg", "out/2024/jan/a.jpg"},
                      OutputPathCase{"pastTheList", kMirrored, 9, "p/a.png", "jpg", "out/a.jpg"},
                      OutputPathCase{"mirroredIntoWorkingFolder", {"", "", {"2024"}}, 0, "p/2024/a.png", "jpg",
                                     "2024/a.jpg"}),
    [](const ::testing::TestParamInfo<OutputPathCase>& param) { return std::string(param.param.label); });

// The sizes of an output (its own 160 x 90, its box 160 x 120) in the names.
TEST(WantedOutputPathSizesTest, TokensStandForTheOutputsSizeAndItsBox)
{
    // Lower-case tokens take the picture's own size and upper-case ones the box. Only the heights
    // differ here, 90 against 120, so a mix-up shows in %h and %H.
    const OutputPicture picture{"", ImageFormatId::WebP, 160, 90, 160, 120};
    const struct {
        const char* nameTemplate;
        const char* expected;
    } cases[] = {
        {"%s-%Wx%H", "t/a-160x120.webp"},
        {"%s_%wx%h", "t/a_160x90.webp"},
        {"%w%W%h%H%s", "t/16016090120a.webp"},
        {"%s-%d", "t/a-%d.webp"},
        {"%s%", "t/a%.webp"},
    };
    // "%w%W%h%H%s" becomes 160, 160, 90, 120 and a run together, which shows that tokens need
    // nothing between them. An unknown token and a lone % at the end are kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nameTemplate);
        EXPECT_EQ(WantedOutputPath({"t", c.nameTemplate, {}}, 0, "in/a.png", "webp", &picture), c.expected);
    }
    // Without an output the sizes are not known yet, and stay as written.
    EXPECT_EQ(WantedOutputPath({"", "%s-%Wx%H", {}}, 0, "a.png", "jpg"), "a-%Wx%H.jpg");
}

TEST(NameTemplateForBoxesTest, SeveralBoxesNameTheBoxUnlessASizeIsNamed)
{
    // One box leaves the template alone. With more, "-%Wx%H" is appended, since the outputs of one
    // source would otherwise all want the same name, and an empty template first becomes %s. A
    // single size token, even just %w, is enough to leave the template as it is.
    const struct {
        const char* nameTemplate;
        std::size_t boxes;
        const char* expected;
    } cases[] = {
        {"", 1, ""},          {"tn_%s", 1, "tn_%s"},          {"", 2, "%s-%Wx%H"},
        {"tn_%s", 3, "tn_%s-%Wx%H"}, {"%s_%w", 2, "%s_%w"},   {"%s@%H", 2, "%s@%H"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nameTemplate) + " " + std::to_string(c.boxes));
        EXPECT_EQ(NameTemplateForBoxes(c.nameTemplate, c.boxes), c.expected);
    }
}

TEST(CreateOutputFoldersTest, MakesTheFolderAndEverySubfolder)
{
    const TemporaryDirectory directory;
    const ScopedWorkingDirectory cwd(directory.Path());
    std::string failure;
    // Neither new nor 2024 is listed on its own, so missing parent folders have to be made as
    // well.
    ASSERT_TRUE(CreateOutputFolders({"new/out", "", {"", "2024/jan", "x y"}}, 3, failure)) << failure;
    EXPECT_TRUE(std::filesystem::is_directory("new/out/2024/jan"));
    EXPECT_TRUE(std::filesystem::is_directory("new/out/x y"));
    // Already there: still fine.
    EXPECT_TRUE(CreateOutputFolders({"new/out", "", {}}, 0, failure)) << failure;
}

TEST(CreateOutputFoldersTest, AFileInTheWayIsAFailure)
{
    const TemporaryDirectory directory;
    const ScopedWorkingDirectory cwd(directory.Path());
    // A regular file where a parent folder is needed, so nothing can be created below it.
    WriteBytes("taken", {'x'});
    std::string failure;
    EXPECT_FALSE(CreateOutputFolders({"taken/out", "", {}}, 0, failure));
    EXPECT_NE(failure.find("cannot create output folder 'taken/out'"), std::string::npos) << failure;
}

} // namespace
