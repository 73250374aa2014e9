/*
 * Runs plavenor-batch as a desktop thumbnailer, one input to one PNG, and as a filler of the
 * user's thumbnail cache, and checks the resulting files, their text keys, modes and inodes. The
 * cache fixture builds on the thumbnailer fixture and points XDG_CACHE_HOME, which the child
 * process inherits, into the test's own folder. Cache files are named after the source's URI, so
 * the tests work out each expected path from the source and look there. An inode that stays or
 * changes tells whether a cached file was kept or replaced.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/FileUri.h"
#include "app/ThumbnailCacheName.h"
#include "formats/PngDecoder.h"
#include "formats/PngEncoder.h"
#include "formats/PngTextChunks.h"
#include "support/CommandRunner.h"
#include "support/ImageFixtures.h"
#include "support/PhotoFixtures.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

CommandResult RunBatchCommand(const fs::path& directory, const Strings& arguments)
{
    return RunCommand(PLAVENOR_BATCH_PROGRAM, directory, arguments);
}

// The mask drops the file type and keeps the permission and special bits, so a regular file's
// 0100600 is returned as 0600.
mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Used to tell a file that was left alone from one that was replaced by a new file under the same
// name.
ino_t InodeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// In the expected values 24 bits per pixel stand for a picture without alpha and 32 for one with
// it.
struct PngSize {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitsPerPixel;
    bool operator==(const PngSize&) const = default;
};
// Makes a failed comparison read as 10x5x24 instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const PngSize& size)
{
    return out << size.width << "x" << size.height << "x" << size.bitsPerPixel;
}

// A file that is missing or does not load gives nullopt, which equals no size, so the comparison
// in the test fails without further checks.
std::optional<PngSize> SizeOfPng(const fs::path& path)
{
    const LoadedImage image = LoadPNG(path.string());
    if (!image)
        return std::nullopt;
    return PngSize{image.width, image.height, image.bitsPerPixel};
}

class DesktopThumbnailerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(work.Path() / "in");
        // Has to be made here: the program does not create the folder of its output, as the
        // "none/t.png" case below shows.
        fs::create_directory(work.Path() / "out");
        ASSERT_TRUE(WriteBmpFile(work.File("in/wide.bmp"), RandomImage(40, 20, 3, 1)));
    }
    // Calls that leave out `output` all write the same out/t.png, each replacing the one before.
    CommandResult Thumbnail(const std::string& size, const std::string& input, const std::string& output = "out/t.png")
    {
        return RunBatchCommand(work.Path(), {"--thumbnailer", "-s", size, input, output});
    }

    TemporaryDirectory work;
};

// The box, never enlarged; upright; alpha kept.
TEST_F(DesktopThumbnailerTest, FitsTheBoxWithoutEnlargingAndKeepsOrientationAndAlpha)
{
    const CImage rgba = RandomImage(6, 4, 4, 2);
    ASSERT_TRUE(SavePNG(work.File("in/alpha.png"), 6, 4, 32, rgba.GetData()));
    // Stored 8 x 4, shown turned a quarter: 4 x 8.
    WriteBytes(work.File("in/turned.jpg"), TaggedJpeg(RandomImage(8, 4, 3, 3), ExifPayload(6, false), {}));
    // The smaller ratio of box to picture decides. For 40 x 20 in 16x4 that is 4/20 and not 16/40,
    // which gives 8 x 4; a single number such as 10 is a square box and gives 10 x 5. The larger
    // boxes leave the size as it is.
    const struct {
        const char* size;
        const char* input;
        PngSize expected;
    } cases[] = {
        {"10", "in/wide.bmp", {10, 5, 24}},
        {"16x4", "in/wide.bmp", {8, 4, 24}},
        {"1024", "in/wide.bmp", {40, 20, 24}},
        {"256", "in/alpha.png", {6, 4, 32}},
        {"256", "in/turned.jpg", {4, 8, 24}},
    };
    // All cases write the same file, but no two expect the same size, so a result left over from
    // the case before cannot pass.
    for (const auto& c : cases) {
        const CommandResult result = Thumbnail(c.size, c.input);
        EXPECT_EQ(result.exitCode, 0) << c.input << ": " << result.errors;
        EXPECT_EQ(SizeOfPng(work.Path() / "out/t.png"), c.expected) << c.input << " -s " << c.size;
    }
    // Same size and lossless both ways: the pixels, alpha included, come through.
    ASSERT_EQ(Thumbnail("64", "in/alpha.png").exitCode, 0);
    const LoadedImage kept = LoadPNG(work.File("out/t.png"));
    ASSERT_TRUE(kept);
    // 6 x 4 pixels of 4 bytes are 96 bytes, compared as one packed block.
    EXPECT_EQ(Bytes(kept.pixels.get(), kept.pixels.get() + 6 * 4 * 4), ImageBytes(rgba));
}

TEST_F(DesktopThumbnailerTest, TakesAFileUriWithEscapes)
{
    // Space, # and % have to be escaped in a URI, and the last letter is two UTF-8 bytes. Left as
    // it is, # would begin a fragment and cut the path short.
    const std::string name = "in/a b#%\xC3\xA9.bmp";
    fs::copy_file(work.Path() / "in/wide.bmp", work.Path() / name);
    const CommandResult result = Thumbnail("20", FileUriOfPath(work.File(name)));
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(SizeOfPng(work.Path() / "out/t.png"), (PngSize{20, 10, 24}));
    // The path exists here, but the URI names another host, so it is refused.
    EXPECT_EQ(Thumbnail("20", "file://elsewhere" + work.File("in/wide.bmp")).exitCode, 1);
}

// OUTPUT belongs to the caller: it is replaced by a rename, so a reader
// holding the old file (here a second link) keeps it whole, and nothing
// else is left in its folder.
TEST_F(DesktopThumbnailerTest, ReplacesOutputAtomically)
{
    WriteBytes(work.File("out/t.png"), {'o', 'l', 'd'});
    // A hard link to the same inode. Writing into t.png would change "held" too, whereas a rename
    // gives t.png another inode and leaves this one alone.
    ASSERT_EQ(link(work.File("out/t.png").c_str(), work.File("out/held").c_str()), 0);
    const CommandResult result = Thumbnail("10", "in/wide.bmp");
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(SortedEntryNames(work.Path() / "out"), (Strings{"held", "t.png"}));
    EXPECT_EQ(SizeOfPng(work.Path() / "out/t.png"), (PngSize{10, 5, 24}));
    EXPECT_EQ(ReadBytes(work.File("out/held")), (Bytes{'o', 'l', 'd'}));
}

TEST_F(DesktopThumbnailerTest, FailsWithoutOutput)
{
    WriteBytes(work.File("in/broken.bmp"), {'B', 'M', 9, 9});
    WriteBytes(work.File("out/kept.png"), {'o', 'l', 'd'});
    // A broken and a missing input without an earlier output, a broken input with one, and a good
    // input whose output folder does not exist.
    const std::pair<const char*, const char*> cases[] = {{"in/broken.bmp", "out/new.png"},
                                                         {"in/missing.bmp", "out/new.png"},
                                                         {"in/broken.bmp", "out/kept.png"},
                                                         {"in/wide.bmp", "none/t.png"}};
    for (const auto& [input, output] : cases) {
        const CommandResult result = Thumbnail("64", input, output);
        EXPECT_EQ(result.exitCode, 1) << input << " -> " << output;
        EXPECT_NE(result.errors, "") << input;
    }
    // After all four failures neither new.png nor a temporary file is there, and the older output
    // still has its bytes.
    EXPECT_EQ(SortedEntryNames(work.Path() / "out"), Strings{"kept.png"});
    EXPECT_EQ(ReadBytes(work.File("out/kept.png")), (Bytes{'o', 'l', 'd'}));
}

// --xdg-cache, with XDG_CACHE_HOME pointing into the test's folder.
class ThumbnailCacheCommandTest : public DesktopThumbnailerTest {
protected:
    // The base goes first, as it makes the in/ folder that the second picture is written to.
    void SetUp() override
    {
        DesktopThumbnailerTest::SetUp();
        // Copied into a string, because the pointer from getenv may no longer hold once setenv
        // replaces the value.
        if (const char* previous = std::getenv("XDG_CACHE_HOME"))
            savedCacheHome = previous;
        setenv("XDG_CACHE_HOME", work.File("cache").c_str(), 1);
        // Larger than the "large" box, so it is scaled down where in/wide.bmp is not; its name
        // needs escaping in the URI.
        ASSERT_TRUE(WriteBmpFile(work.File("in/a b#.bmp"), RandomImage(300, 150, 3, 4)));
    }
    // gtest calls this after a failed assertion too, so later tests in the same process get the
    // old environment back. A variable that was not set is unset again, not left empty.
    void TearDown() override
    {
        if (savedCacheHome)
            setenv("XDG_CACHE_HOME", savedCacheHome->c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }
    // Puts the option in front because its value, the cache folder such as "normal", must follow
    // it directly: callers have to pass that first.
    CommandResult Fill(Strings arguments)
    {
        arguments.insert(arguments.begin(), "--xdg-cache");
        return RunBatchCommand(work.Path(), arguments);
    }
    // Where the cache keeps `source`'s thumbnail in `folder` ("normal", "fail/plavenor-VERSION").
    fs::path Entry(const std::string& folder, const std::string& source) const
    {
        // The name comes from the URI of the full path, so the source itself need not exist or be
        // readable.
        return work.Path() / "cache/thumbnails" / folder / ThumbnailCacheName(FileUriOfPath(work.File(source)));
    }
    // Whole seconds as decimal text, the form in which Thumb::MTime holds the time.
    std::string MTimeOf(const std::string& source) const
    {
        struct stat info {};
        EXPECT_EQ(stat(work.File(source).c_str(), &info), 0);
        return std::to_string(info.st_mtime);
    }

    // Empty when XDG_CACHE_HOME was not set, which differs from set to an empty text.
    std::optional<std::string> savedCacheHome;
};

TEST_F(ThumbnailCacheCommandTest, WritesNamedPrivateThumbnailsWithTheirKeys)
{
    const CommandResult result = Fill({"large", "--jobs", "2", "in"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_NE(result.output.find("2 written"), std::string::npos) << result.output;
    // 300 x 150 shrinks to 256 x 128, while the width and height keys still give the size of the
    // source.
    const struct {
        const char* source;
        PngSize size;
        const char* width;
        const char* height;
    } cases[] = {{"in/a b#.bmp", {256, 128, 24}, "300", "150"}, {"in/wide.bmp", {40, 20, 24}, "40", "20"}};
    for (const auto& c : cases) {
        const fs::path thumbnail = Entry("large", c.source);
        EXPECT_EQ(SizeOfPng(thumbnail), c.size) << c.source;
        EXPECT_EQ(ModeOf(thumbnail), 0600u);
        const std::map<std::string, std::string> expected = {
            {"Thumb::URI", FileUriOfPath(work.File(c.source))},
            {"Thumb::MTime", MTimeOf(c.source)},
            {"Thumb::Size", std::to_string(fs::file_size(work.File(c.source)))},
            {"Thumb::Mimetype", "image/bmp"},
            {"Thumb::Image::Width", c.width},
            {"Thumb::Image::Height", c.height},
            {"Software", "Plavenor " PLAVENOR_VERSION},
        };
        // The whole map is compared, so a key too many fails as well as one missing or wrong.
        EXPECT_EQ(ReadPNGTextChunks(thumbnail.string()), expected) << c.source;
    }
    // None of these folders existed before, so their modes are the ones the run gave them.
    for (const char* folder : {"cache", "cache/thumbnails", "cache/thumbnails/large"})
        EXPECT_EQ(ModeOf(work.Path() / folder), 0700u) << folder;
    EXPECT_EQ(SortedEntryNames(work.Path() / "cache/thumbnails/large").size(), 2u) << "no temporary file is left";
}

TEST_F(ThumbnailCacheCommandTest, SkipsCurrentThumbnailsAndRenewsStaleOnes)
{
    ASSERT_EQ(Fill({"normal", "in"}).exitCode, 0);
    const fs::path stale = Entry("normal", "in/wide.bmp");
    const fs::path current = Entry("normal", "in/a b#.bmp");
    const ino_t staleInode = InodeOf(stale);
    const ino_t currentInode = InodeOf(current);

    CommandResult again = Fill({"normal", "in"});
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_NE(again.output.find("0 written, 2 already current"), std::string::npos) << again.output;
    // The same inode shows that the file was really left in place, whatever the summary says.
    EXPECT_EQ(InodeOf(stale), staleInode);

    const std::string touched = work.File("in/wide.bmp");
    // A full hour, because the key holds whole seconds and a smaller step could fall within the
    // same one.
    fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::hours(1));
    again = Fill({"normal", "in"});
    EXPECT_NE(again.output.find("1 written, 1 already current"), std::string::npos) << again.output;
    // The renewed thumbnail is a new file put in the old one's place, while the other, whose
    // source did not change, keeps its inode.
    EXPECT_NE(InodeOf(stale), staleInode);
    EXPECT_EQ(InodeOf(current), currentInode);
    EXPECT_EQ(ReadPNGTextChunks(stale.string())->at("Thumb::MTime"), MTimeOf("in/wide.bmp"));
}

TEST_F(ThumbnailCacheCommandTest, RecordsFailuresAndDoesNotRetryThem)
{
    fs::create_directory(work.Path() / "bad");
    WriteBytes(work.File("bad/broken.bmp"), {'B', 'M', 9, 9});
    const CommandResult result = Fill({"normal", "bad/broken.bmp"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find("bad/broken.bmp: "), std::string::npos) << result.errors;
    // A failure is recorded as a PNG file under fail/, in a folder named after the program and its
    // version, and carries the source's URI and time; the "normal" folder gets nothing.
    const fs::path failure = Entry("fail/plavenor-" PLAVENOR_VERSION, "bad/broken.bmp");
    EXPECT_FALSE(fs::exists(Entry("normal", "bad/broken.bmp")));
    const auto keys = ReadPNGTextChunks(failure.string());
    // Must stop the test here, since the lines below look into the optional.
    ASSERT_TRUE(keys) << failure;
    EXPECT_EQ(keys->at("Thumb::URI"), FileUriOfPath(work.File("bad/broken.bmp")));
    EXPECT_EQ(keys->at("Thumb::MTime"), MTimeOf("bad/broken.bmp"));
    EXPECT_EQ(ModeOf(failure), 0600u);
    EXPECT_EQ(ModeOf(failure.parent_path()), 0700u);

    // A path that names no file is a failure with nothing to record.
    const CommandResult missing = Fill({"normal", "bad/missing.bmp"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.errors.find("bad/missing.bmp: cannot open file"), std::string::npos) << missing.errors;
    // Still only the record of broken.bmp.
    EXPECT_EQ(SortedEntryNames(failure.parent_path()).size(), 1u);

    const ino_t inode = InodeOf(failure);
    const CommandResult again = Fill({"normal", "bad/broken.bmp"});
    // A failure already on record is passed over, so this run ends with 0 where the first ended
    // with 1, and the record is not written again.
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_NE(again.output.find("1 failed before"), std::string::npos) << again.output;
    EXPECT_EQ(InodeOf(failure), inode);
}

TEST_F(ThumbnailCacheCommandTest, WalksSubfoldersWithDashR)
{
    fs::create_directories(work.Path() / "in/sub");
    ASSERT_TRUE(WriteBmpFile(work.File("in/sub/deep.bmp"), RandomImage(4, 4, 3, 5)));
    ASSERT_EQ(Fill({"normal", "in"}).exitCode, 0);
    // Without -r only the files directly in the named folder are taken.
    EXPECT_FALSE(fs::exists(Entry("normal", "in/sub/deep.bmp")));
    ASSERT_EQ(Fill({"normal", "-r", "in"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(Entry("normal", "in/sub/deep.bmp")));
}

TEST_F(ThumbnailCacheCommandTest, LeavesFilesTheUserCannotRead)
{
    // Permission bits do not hold root back, so the source would be read after all.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    fs::permissions(work.File("in/wide.bmp"), fs::perms::none);
    const CommandResult result = Fill({"normal", "in/wide.bmp"});
    // A file without read permission is counted but is no failure.
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_NE(result.output.find("1 not readable"), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(Entry("normal", "in/wide.bmp")));
    // No failure is recorded either, so a later run is not kept from trying the file once it can
    // be read.
    EXPECT_FALSE(fs::exists(Entry("fail/plavenor-" PLAVENOR_VERSION, "in/wide.bmp")));
}

} // namespace
