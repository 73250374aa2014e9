/*
 * Lays out a small tree of files in a temporary directory and checks which of them FindImageFiles
 * reports, in which order and with which subfolder. SetUp builds the photos tree afresh for each
 * fixture test. Walk then runs the search from inside the temporary directory, so the expected
 * paths are short and relative, and reduces the result to pairs of path and subfolder. Tests that
 * need other files put them in folders of their own beside photos, so the lists expected for
 * photos stay valid. The last test needs no tree and looks at the problems list instead.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/ImageFolderWalk.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Found = std::vector<std::pair<std::string, std::string>>;

// Only the start of a JPEG, with no picture behind it: the walk has to accept a file by its first
// bytes without decoding it.
const std::vector<std::uint8_t> kJpegHead = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0};
const std::vector<std::uint8_t> kPngHead = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Carries no image signature, so a file with these bytes can count only through its name.
const std::vector<std::uint8_t> kText = {'h', 'e', 'l', 'l', 'o', '\n'};

// photos/ with images found by content or by name, and everything a walk
// must leave out: hidden entries, other files, a FIFO, links to folders
// (one of them a loop back to photos itself) and a dangling link.
class ImageFolderWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path photos = directory.Path() / "photos";
        fs::create_directories(photos / "2024" / "jan");
        fs::create_directories(photos / ".cache");
        // A folder whose name contains .png but which holds only text: it must neither be listed
        // itself nor add a file.
        fs::create_directories(photos / "x.png.d");
        WriteBytes((photos / "A.JPG").string(), kJpegHead);
        WriteBytes((photos / "b.png").string(), kPngHead);
        // Found by content alone, as there is no extension to go by. The next file has PNG bytes
        // under a JPEG name, and that mismatch must not exclude it.
        WriteBytes((photos / "noext").string(), kJpegHead);
        WriteBytes((photos / "misnamed.jpg").string(), kPngHead);
        WriteBytes((photos / "notes.txt").string(), kText);
        WriteBytes((photos / ".hidden.png").string(), kPngHead);
        WriteBytes((photos / ".cache" / "c.png").string(), kPngHead);
        WriteBytes((photos / "x.png.d" / "readme").string(), kText);
        WriteBytes((photos / "2024" / "c.bmp").string(), {'B', 'M', 0, 0});
        WriteBytes((photos / "2024" / "jan" / "d.tga").string(), kText); // TGA: known by name only
        // Lies beside photos, not in it, so a walk of photos can reach it only through link.png
        // and must report it under the link's own path.
        WriteBytes((directory.Path() / "outside.png").string(), kPngHead);
        // Link targets are resolved from the folder that holds the link: "../outside.png" leads
        // from photos up to the temporary directory, and "." below leads back to photos.
        fs::create_symlink("../outside.png", photos / "link.png");
        fs::create_symlink("missing.png", photos / "dangling.png");
        fs::create_symlink(".", photos / "loop");
        fs::create_directory_symlink("2024", photos / "zz-folder-link");
        // Opening a FIFO for reading normally blocks until a writer comes, so a walk that opened
        // this one to look at its bytes would hang. A failed ASSERT in SetUp also keeps the test
        // body from running on an incomplete tree.
        ASSERT_EQ(mkfifo((photos / "pipe.png").c_str(), 0600), 0);
    }

    // Besides returning the files, each call demands an empty problems list, so the dangling link,
    // the FIFO and the loop have to be passed over silently. The check is an EXPECT because ASSERT
    // macros cannot be used in a function that returns a value.
    Found Walk(const std::string& folder, bool recursive, const std::string& skipFolder = {})
    {
        // Must come before the search, since both folder and skipFolder may be relative to the
        // temporary directory.
        const ScopedWorkingDirectory cwd(directory.Path());
        const ImageFolderContents contents = FindImageFiles(folder, recursive, skipFolder);
        EXPECT_TRUE(contents.problems.empty());
        Found found;
        // Keeps the order of the walk, so comparing two Found lists checks the order as well as
        // the contents.
        for (const FoundImageFile& file : contents.files)
            found.emplace_back(file.path, file.subfolder);
        return found;
    }

    TemporaryDirectory directory;
};

TEST_F(ImageFolderWalkTest, TopFolderOnlyInNameOrder)
{
    EXPECT_EQ(Walk("photos", false), (Found{{"photos/A.JPG", ""},
                                            {"photos/b.png", ""},
                                            {"photos/link.png", ""},
                                            {"photos/misnamed.jpg", ""},
                                            {"photos/noext", ""}}));
}

TEST_F(ImageFolderWalkTest, RecursiveWalkIsDepthFirstWithSubfolders)
{
    // Folders take their turn by name among the files: 2024 comes before A.JPG, and inside it
    // c.bmp before jan. Following loop or zz-folder-link would add further entries under those
    // names.
    const Found expected{{"photos/2024/c.bmp", "2024"},
                         {"photos/2024/jan/d.tga", "2024/jan"},
                         {"photos/A.JPG", ""},
                         {"photos/b.png", ""},
                         {"photos/link.png", ""},
                         {"photos/misnamed.jpg", ""},
                         {"photos/noext", ""}};
    EXPECT_EQ(Walk("photos", true), expected);
    // A trailing separator gives the same paths.
    EXPECT_EQ(Walk("photos/", true), expected);
}

// The output folder is left out by whatever path names it; the others are
// walked as before.
TEST_F(ImageFolderWalkTest, TheSkippedFolderIsNeverWalkedInto)
{
    // The full list less d.tga, the one image in jan. Its parent 2024 is still walked, so c.bmp
    // stays.
    const Found withoutJan{{"photos/2024/c.bmp", "2024"}, {"photos/A.JPG", ""},       {"photos/b.png", ""},
                           {"photos/link.png", ""},        {"photos/misnamed.jpg", ""}, {"photos/noext", ""}};
    // The same folder spelled plainly, with a trailing separator and with "." and ".." steps, so
    // comparing the paths as plain text would not be enough.
    for (const std::string skip : {"photos/2024/jan", "photos/2024/jan/", "./photos/2024/../2024/jan"})
        EXPECT_EQ(Walk("photos", true, skip), withoutJan) << skip;
    EXPECT_EQ(Walk("photos", true, (directory.Path() / "photos/2024/jan").string()), withoutJan);
    // A folder that does not exist yet, or is not below, leaves the walk as it was.
    EXPECT_EQ(Walk("photos", true, "thumbs").size(), 7u);
    // Here the folder to skip is the parent of the one walked. Only folders met below the start
    // can be left out, so c.bmp and d.tga both remain.
    EXPECT_EQ(Walk("photos/2024", true, "photos").size(), 2u);
}

// Camera RAW files count by their own signatures (the 16 bytes a RAF needs
// are read), as TIFF-shaped ones do, and by any RAW extension.
TEST_F(ImageFolderWalkTest, CameraRawFilesAreImages)
{
    const ScopedWorkingDirectory cwd(directory.Path());
    fs::create_directories("card");
    WriteBytes("card/a.dng", ReadBytes(TestDataPath("raw/mosaic.dng")));
    WriteBytes("card/b", {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D', '-', 'R', 'A', 'W', ' '});
    WriteBytes("card/c.ORF", kText); // known by name only
    // Differs from card/b only in the 15th byte, X for W, so a check of a shorter prefix would
    // wrongly take it for a RAF.
    WriteBytes("card/d", {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D', '-', 'R', 'A', 'X', ' '});
    WriteBytes("card/e.xmp", kText);
    EXPECT_EQ(Walk("card", false), (Found{{"card/a.dng", ""}, {"card/b", ""}, {"card/c.ORF", ""}}));
}

TEST_F(ImageFolderWalkTest, SaysWhetherTheFolderHasSubfolders)
{
    const ScopedWorkingDirectory cwd(directory.Path());
    fs::create_directories("flat");
    WriteBytes("flat/a.png", kPngHead);
    fs::create_directories("only/.hidden");
    // The flag is set although this walk does not enter subfolders; a recursive walk of a flat
    // folder leaves it unset, and a hidden folder does not count.
    EXPECT_TRUE(FindImageFiles("photos", false).hasSubfolders);
    EXPECT_FALSE(FindImageFiles("flat", true).hasSubfolders);
    EXPECT_FALSE(FindImageFiles("only", false).hasSubfolders);
}

TEST_F(ImageFolderWalkTest, NamesWithSpacesNewlinesAndDashes)
{
    const fs::path odd = directory.Path() / "-odd dir";
    fs::create_directories(odd / "sub\nline");
    WriteBytes((odd / "sub\nline" / "-a b.png").string(), kPngHead);
    WriteBytes((odd / " lead.jpg").string(), kJpegHead);
    // The file with the leading space comes before the folder, which shows that folders are not
    // simply listed first. The line break is handed back as it is, in the path and in the
    // subfolder.
    EXPECT_EQ(Walk("-odd dir", true), (Found{{"-odd dir/ lead.jpg", ""}, {"-odd dir/sub\nline/-a b.png", "sub\nline"}}));
}

TEST(ImageFolderWalkProblemTest, MissingFolderIsReported)
{
    const TemporaryDirectory directory;
    const ImageFolderContents contents = FindImageFiles(directory.File("missing"), true);
    EXPECT_TRUE(contents.files.empty());
    // An ASSERT, because the next line reads the first element and must not run on an empty list.
    ASSERT_EQ(contents.problems.size(), 1u);
    EXPECT_NE(contents.problems[0].find("cannot read folder"), std::string::npos) << contents.problems[0];
}

} // namespace
