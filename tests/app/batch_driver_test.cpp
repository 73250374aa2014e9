/*
 * Runs whole jobs through ConvertFiles on generated pictures and checks the reports, the files
 * written and the order of the observer calls. RecordingObserver turns the calls into lines of
 * text and keeps the reports. BatchDriverTest supplies a source folder and an output folder that
 * is also the working directory, so a bare name in its tests means an output file. The
 * MakeResizeJob tests convert nothing and read the settings back from the job. The last tests run
 * a job short of address space and set the pixel bound, with one job and with two.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <limits>
#include <string>
#include <vector>

#include "app/BatchDriver.h"
#include "app/CatalogueUpdate.h"
#include "formats/Bmp.h"
#include "formats/FormatTable.h"
#include "formats/Jpeg.h"
#include "job/Resize.h"
#include "job/Signal.h"
#include "support/ImageFixtures.h"
#include "support/PngTestFiles.h"
#include "support/ScriptTestSupport.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// Keeps every call as a line, so a whole job's sequence can be compared.
class RecordingObserver : public BatchObserver {
public:
    void SetFilesRange(std::size_t fileCount) override { events.push_back("range " + std::to_string(fileCount)); }
    void SetFilesPosition(std::size_t filesDone) override { events.push_back("files " + std::to_string(filesDone)); }
    void FileStarted(std::size_t index, const std::string& sourcePath) override
    {
        // The line holds the index alone; the path is kept aside so that expected sequences do not
        // depend on the temporary folder's name.
        events.push_back("start " + std::to_string(index));
        startedPaths.push_back(sourcePath);
    }
    void SetFileProgress(unsigned int position) override { events.push_back("file " + std::to_string(position)); }
    void FileFinished(const BatchFileReport& report) override
    {
        events.push_back("finished " + std::to_string(report.index));
        reports.push_back(report);
    }
    bool StopRequested() override
    {
        // The question is recorded before it is answered, so the request that ends a job is in the
        // sequence too.
        events.push_back("stop?");
        return reports.size() >= stopAfterFiles;
    }

    Strings events;
    Strings startedPaths;
    std::vector<BatchFileReport> reports;
    // Number of finished files after which StopRequested answers true. With 1, the question before
    // the first file sees 0 reports and lets it run, and the next one sees 1 and stops the job.
    // The default is out of reach.
    std::size_t stopAfterFiles = std::numeric_limits<std::size_t>::max();
};

// Settings under which a 24-bit source comes out with its own size and samples, so tests can
// compare output pixels with source pixels byte for byte.
BatchSettings BmpKeepingSize()
{
    BatchSettings settings;
    settings.outputFormat = ImageFormatId::Bmp;
    settings.autoFit = false;
    return settings;
}

// A small 24-bit BMP source whose pixels depend on `seed`; returns its pixels.
Bytes WriteSampleBmp(const std::string& path, std::uint32_t seed)
{
    // Lets a name carry a subfolder, such as "x/a.bmp".
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const CImage image = RandomImage(4, 3, 3, seed);
    // ASSERT_TRUE returns without a value, which a function returning Bytes does not allow, so a
    // failed write is recorded and the helper goes on.
    EXPECT_TRUE(WriteBmpFile(path, image));
    return ImageBytes(image);
}

// A bare name is looked up in the working directory, which the fixture makes the output folder.
Bytes LoadedPixels(const std::string& path) { return ImageBytes(ReadBmpFile(path)); }

class BatchDriverTest : public ::testing::Test {
protected:
    std::string Source(const std::string& name) const { return sources.File(name); }

    TemporaryDirectory sources;
    TemporaryDirectory output;
    // Must stay below `output`: members are built in order and destroyed in reverse, so the
    // directory exists before its path is taken and outlives this object.
    ScopedWorkingDirectory cwd{output.Path()};
};

// The catalogue keeps one output for each source: an update of several
// sizes or formats fails every file with the reason and writes nothing.
TEST_F(BatchDriverTest, UpdateOfSeveralOutputsFailsEveryFileAndWritesNothing)
{
    WriteSampleBmp(Source("one.bmp"), 1);
    const Strings files{Source("one.bmp")};
    BatchSettings severalSizes = BmpKeepingSize();
    severalSizes.sizes = {OutputBox{4, 4}, OutputBox{2, 2}};
    BatchSettings severalFormats = BmpKeepingSize();
    severalFormats.outputFormats = {ImageFormatId::Bmp, ImageFormatId::Png};
    // One setting has several sizes and a single format, the other several formats and no list of
    // sizes, so either alone has to be refused.
    for (const BatchSettings& settings : {severalSizes, severalFormats}) {
        CatalogueUpdate update(output.File("catalogue.sqlite"), settings, false);
        update.Plan(files);
        RecordingObserver observer;
        // The result counts files dealt with, failed ones included, so it is 1 although nothing is
        // written.
        EXPECT_EQ(ConvertFiles(settings, files, observer, &update), 1u);
        ASSERT_EQ(observer.reports.size(), 1u);
        EXPECT_FALSE(observer.reports[0].outcome.Produced());
        EXPECT_NE(observer.reports[0].outcome.failureReason.find("one output for each source"), std::string::npos)
            << observer.reports[0].outcome.failureReason;
        // Both possible names are looked for: the plain one of a single output, and the one with
        // the box that several sizes would give.
        EXPECT_FALSE(std::filesystem::exists(output.File("one.bmp")));
        EXPECT_FALSE(std::filesystem::exists(output.File("one-4x4.bmp")));
    }
}

TEST_F(BatchDriverTest, ThreeFileJobMovesBothBarsAndKeepsGoingAfterABadFile)
{
    const Bytes first = WriteSampleBmp(Source("one.bmp"), 1);
    // Five bytes: the BMP signature is there, but the file ends inside its header.
    WriteBytes(Source("two.bmp"), {'B', 'M', 0, 0, 0});
    const Bytes third = WriteSampleBmp(Source("three.bmp"), 3);

    RecordingObserver observer;
    const Strings files{Source("one.bmp"), Source("two.bmp"), Source("three.bmp")};
    // The bad file in the middle is counted as well, so 3 and not 2.
    EXPECT_EQ(ConvertFiles(BmpKeepingSize(), files, observer), 3u);

    // The readable sources' three rows move the per-file bar as they are read.
    const Strings expected{"range 3",    "files 0", "stop?",    "start 0", "file 0",     "file 33",
                           "file 66",    "file 100", "finished 0", "files 1", "file 100",  "stop?",
                           "start 1",    "file 0",  "finished 1", "files 2", "file 100",  "stop?",
                           "start 2",    "file 0",  "file 33",  "file 66", "file 100",   "finished 2",
                           "files 3",    "file 100"};
    // The stop question comes before each start and not after the last file. A finished file is
    // followed by the new file count and a bar at 100. For the unreadable second file no row moves
    // the bar, so it stays at 0 until then.
    EXPECT_EQ(observer.events, expected);
    EXPECT_EQ(observer.startedPaths, files);

    ASSERT_EQ(observer.reports.size(), 3u);
    EXPECT_EQ(observer.reports[0].sourcePath, files[0]);
    EXPECT_EQ(observer.reports[0].outputName, "one.bmp");
    // The written path is relative to the working directory, so it is the bare name here.
    EXPECT_EQ(observer.reports[0].outcome.writtenFiles, Strings{"one.bmp"});
    EXPECT_EQ(observer.reports[1].outputName, "two.bmp");
    EXPECT_FALSE(observer.reports[1].outcome.Produced());
    EXPECT_FALSE(observer.reports[1].outcome.failureReason.empty());
    EXPECT_EQ(observer.reports[2].outcome.writtenFiles, Strings{"three.bmp"});

    // The whole listing is compared, so a partial two.bmp or a leftover temporary file would show.
    EXPECT_EQ(output.List(), (Strings{"one.bmp", "three.bmp"}));
    EXPECT_EQ(LoadedPixels("one.bmp"), first);
    EXPECT_EQ(LoadedPixels("three.bmp"), third);
}

// Each bad source is followed by a good one, which must still be written.
struct BadSourceCase {
    const char* label;
    const char* name;
    // The missing and the folder case both leave this empty; isFolder tells them apart.
    Bytes content; // empty: nothing of that name exists, unless isFolder
    bool isFolder;
};
// GoogleTest finds this overload through the argument's type and prints the label in place of the
// raw bytes of the case.
void PrintTo(const BadSourceCase& c, std::ostream* out) { *out << c.label; }

class BadSourceTest : public BatchDriverTest, public ::testing::WithParamInterface<BadSourceCase> {};

TEST_P(BadSourceTest, LeavesNoOutputAndTheNextFileIsConverted)
{
    const BadSourceCase& testCase = GetParam();
    // The missing case takes neither branch, so its path leads to nothing.
    if (testCase.isFolder)
        std::filesystem::create_directory(Source(testCase.name));
    else if (!testCase.content.empty())
        WriteBytes(Source(testCase.name), testCase.content);
    // Listed second, so it is reached only if the job goes on after the bad source.
    WriteSampleBmp(Source("good.bmp"), 7);

    RecordingObserver observer;
    ConvertFiles(BmpKeepingSize(), {Source(testCase.name), Source("good.bmp")}, observer);
    // Stops the test here if a report is lacking, since both are indexed below.
    ASSERT_EQ(observer.reports.size(), 2u);
    EXPECT_FALSE(observer.reports[0].outcome.Produced());
    EXPECT_FALSE(observer.reports[0].outcome.failureReason.empty());
    EXPECT_TRUE(observer.reports[1].outcome.Produced()) << observer.reports[1].outcome.failureReason;
    EXPECT_EQ(output.List(), Strings{"good.bmp"});
}

// Four ways to be unreadable: no file, a BMP that ends after six bytes, text that is no picture,
// and a folder with a picture's extension.
INSTANTIATE_TEST_SUITE_P(Sources, BadSourceTest,
                         ::testing::Values(BadSourceCase{"missing", "absent.bmp", {}, false},
                                           BadSourceCase{"truncated", "short.bmp", {'B', 'M', 0x46, 0, 0, 0}, false},
                                           BadSourceCase{"notAnImage", "notes.txt", {'h', 'e', 'l', 'l', 'o'}, false},
                                           BadSourceCase{"folder", "pictures.bmp", {}, true}),
                         [](const ::testing::TestParamInfo<BadSourceCase>& param) {
                             // GoogleTest accepts letters, digits and underscores in these names
                             // and needs them to be unique, hence labels such as "notAnImage".
                             return std::string(param.param.label);
                         });

TEST_F(BatchDriverTest, SourcesWithOneNameNeverOverwriteEachOtherOrExistingFiles)
{
    // Lands in the output folder and occupies the plain name before the job starts. Its content is
    // no picture, so an overwrite cannot go unnoticed.
    WriteBytes("a.bmp", {'k', 'e', 'e', 'p'});
    Strings files;
    std::vector<Bytes> pixels;
    for (const char* folder : {"x", "y", "z"}) {
        files.push_back(Source(std::string(folder) + "/a.bmp"));
        // The list size is read before the new entry is added, giving seeds 10, 11 and 12.
        // Different pixels reveal an output that was overwritten or swapped with another.
        pixels.push_back(WriteSampleBmp(files.back(), static_cast<std::uint32_t>(pixels.size() + 10)));
    }
    RecordingObserver observer;
    ConvertFiles(BmpKeepingSize(), files, observer);

    ASSERT_EQ(observer.reports.size(), 3u);
    // The first collision gets no number and the second starts at 2. As a.bmp already exists, even
    // the first source needs a new name.
    const Strings names{"a copy.bmp", "a copy 2.bmp", "a copy 3.bmp"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(observer.reports[i].outputName, names[i]);
        EXPECT_EQ(LoadedPixels(names[i]), pixels[i]) << names[i];
    }
    EXPECT_EQ(ReadBytes("a.bmp"), (Bytes{'k', 'e', 'e', 'p'}));
}

// Several boxes: each source gives one output per box, named by the box
// unless the template names a size (parallel jobs: tests/app/parallel_batch_test.cpp).
TEST_F(BatchDriverTest, SeveralSizesNameEachOutputAndRecordIt)
{
    const Strings files{Source("a.bmp"), Source("b.bmp")};
    WriteSampleBmp(files[0], 1);
    WriteSampleBmp(files[1], 2);
    // The label is also the name of the case's output folder, so the cases cannot collide with
    // each other's files.
    const struct {
        const char* label;
        // An empty template means the default naming, the source name followed by the box.
        const char* nameTemplate;
        // In the order written: both boxes of the first source, then both of the second.
        Strings names;
    } cases[] = {
        {"default", "", {"a-8x6.bmp", "a-3x3.bmp", "b-8x6.bmp", "b-3x3.bmp"}},
        {"ownSize", "%s_%wx%h", {"a_8x6.bmp", "a_3x2.bmp", "b_8x6.bmp", "b_3x2.bmp"}},
        {"boxAndPrefix", "tn_%s", {"tn_a-8x6.bmp", "tn_a-3x3.bmp", "tn_b-8x6.bmp", "tn_b-3x3.bmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BatchSettings settings;
        settings.outputFormat = ImageFormatId::Bmp;
        settings.stretch = false;
        // The 4 x 3 source fits 8 x 6 exactly. In the 3 x 3 box its height is 3 * 3 / 4 = 2.25, so
        // the picture is 3 x 2. This is why the default name says 3x3, the box, while %wx%h gives
        // 3x2, the picture.
        settings.sizes = {{8, 6}, {3, 3}};
        settings.output.folder = c.label;
        settings.output.nameTemplate = c.nameTemplate;
        std::filesystem::create_directory(c.label);
        RecordingObserver observer;
        ASSERT_EQ(ConvertFiles(settings, files, observer), 2u);
        ASSERT_EQ(observer.reports.size(), 2u);
        Strings written;
        for (const BatchFileReport& report : observer.reports) {
            // A shorter list must end the test, because entry 1 is read next.
            ASSERT_EQ(report.outcome.pictures.size(), 2u);
            EXPECT_EQ(report.outcome.pictures[1].boxWidth, 3u);
            EXPECT_EQ(report.outcome.pictures[1].width, 3u);
            EXPECT_EQ(report.outcome.pictures[1].height, 2u);
            for (std::size_t at = 0; at < 2; ++at) {
                // The two lists run in parallel: entry `at` of both belongs to the same box.
                EXPECT_EQ(report.outcome.pictures[at].path, report.outcome.writtenFiles[at]);
                // The reported path includes the output folder, which the expected names leave
                // out.
                written.push_back(std::filesystem::path(report.outcome.writtenFiles[at]).filename().string());
            }
        }
        EXPECT_EQ(written, c.names);
        EXPECT_EQ(SortedEntryNames(c.label).size(), 4u); // no temporary file left
        // In all three cases names[1] is the small picture of the first source; reading it back
        // checks the file itself and not just the report.
        const CImage small = ReadBmpFile(std::string(c.label) + "/" + c.names[1]);
        EXPECT_EQ(small.GetWidth(), 3u);
        EXPECT_EQ(small.GetHeight(), 2u);
    }
}

TEST_F(BatchDriverTest, SourceInTheWorkingDirectoryKeepsItsBytes)
{
    // Written by its full path and given to the job below by its bare name; both mean the same
    // file, since the output folder is the working directory.
    WriteSampleBmp(output.File("photo.bmp"), 5);
    const Bytes before = ReadBytes("photo.bmp");
    RecordingObserver observer;
    ConvertFiles(BmpKeepingSize(), {"photo.bmp"}, observer);
    ASSERT_EQ(observer.reports.size(), 1u);
    // The output would have the source's own path, so it takes the name for a collision instead.
    EXPECT_EQ(observer.reports[0].outcome.writtenFiles, Strings{"photo copy.bmp"});
    EXPECT_EQ(ReadBytes("photo.bmp"), before);
}

TEST_F(BatchDriverTest, StopRequestEndsTheJobAfterTheCurrentFile)
{
    Strings files;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
        files.push_back(Source(name));
        // One seed will do, as this test compares names and counts, not pixels.
        WriteSampleBmp(files.back(), 1);
    }
    RecordingObserver observer;
    observer.stopAfterFiles = 1;
    // The one file finished before the stop; the two never started are not counted.
    EXPECT_EQ(ConvertFiles(BmpKeepingSize(), files, observer), 1u);
    EXPECT_EQ(observer.reports.size(), 1u);
    // Nothing follows the question that was answered with true, not even a last bar position.
    EXPECT_EQ(observer.events.back(), "stop?");
    EXPECT_EQ(output.List(), Strings{"a.bmp"});
}

TEST_F(BatchDriverTest, EmptyListOnlySetsTheRange)
{
    RecordingObserver observer;
    EXPECT_EQ(ConvertFiles(BmpKeepingSize(), {}, observer), 0u);
    // The bar is still set up and put at 0, but with no file to start there is no stop question.
    EXPECT_EQ(observer.events, (Strings{"range 0", "files 0"}));
}

// Emits the progress signal the way a script's SetProgress does.
class EmittingObserver : public RecordingObserver {
public:
    void SetFilesRange(std::size_t fileCount) override
    {
        // Counted inside the job's first observer call, when the driver must already be connected
        // to the signal.
        connectionsDuringJob = progressSignal.GetConnectionCount();
        progressSignal.Emit(42u);
        progressSignal.Emit(250u);
        // Recorded after both emissions, so their lines come before "range 0" in the expected
        // sequence.
        RecordingObserver::SetFilesRange(fileCount);
    }
    // Starts at 0, so the check for one connection also fails if SetFilesRange is never called.
    std::size_t connectionsDuringJob = 0;
};

TEST_F(BatchDriverTest, ProgressSignalReachesThePerFileBarOnlyDuringTheJob)
{
    EmittingObserver observer;
    ConvertFiles(BmpKeepingSize(), {}, observer);
    EXPECT_EQ(observer.connectionsDuringJob, 1u);
    // Positions above 100 are held at 100.
    EXPECT_EQ(observer.events, (Strings{"file 42", "file 100", "range 0", "files 0"}));
    EXPECT_EQ(progressSignal.GetConnectionCount(), 0u);
    // After the job nobody listens: the count of recorded events has to stay at the four from
    // before.
    progressSignal.Emit(5u);
    EXPECT_EQ(observer.events.size(), 4u);
}

// The job's one Lua state lives across its files: the counter goes on.
TEST_F(BatchDriverTest, ScriptProgressReachesTheObserverAndOneJobServesAllFiles)
{
    // filesSeen is a Lua global, so the first file reports 1 * 10 = 10 and the second 2 * 10 = 20.
    // A new state for the second file would report 10 again.
    WriteScript(output, "count.lua", "filesSeen = (filesSeen or 0) + 1 SetProgress(filesSeen * 10)");
    WriteSampleBmp(Source("a.bmp"), 1);
    WriteSampleBmp(Source("b.bmp"), 2);
    BatchSettings settings = BmpKeepingSize();
    settings.scripts = {"count.lua"};

    RecordingObserver observer;
    ConvertFiles(settings, {Source("a.bmp"), Source("b.bmp")}, observer);
    // The script runs after the rows are read, so the bar falls from 100 back to 10, or to 20 for
    // the second file, before the file is finished.
    const Strings expected{"range 2",  "files 0",  "stop?",      "start 0", "file 0",   "file 33",  "file 66",
                           "file 100", "file 10",  "finished 0", "files 1", "file 100", "stop?",    "start 1",
                           "file 0",   "file 33",  "file 66",    "file 100", "file 20", "finished 1", "files 2",
                           "file 100"};
    EXPECT_EQ(observer.events, expected);
    ASSERT_EQ(observer.reports.size(), 2u);
    EXPECT_TRUE(observer.reports[1].outcome.Produced()) << observer.reports[1].outcome.failureReason;
    EXPECT_EQ(progressSignal.GetConnectionCount(), 0u);
}

// Rows read move the per-file bar: rising, never past 100, at most once a
// percent, for every reader that streams (JPEG through its own reader).
class RowProgressTest : public BatchDriverTest, public ::testing::WithParamInterface<ImageFormatId> {};

TEST_P(RowProgressTest, TallPictureMovesTheFileBarAtMostOnceAPercent)
{
    const ImageFormat* format = FindImageFormat(GetParam());
    // The format is dereferenced on the next line, so an unknown id has to end the test here.
    ASSERT_NE(format, nullptr);
    const std::string source = Source(std::string("tall.") + format->extensions[0]);
    // With 1000 rows there are ten to a percent, so a reader that reported every row would repeat
    // values.
    const CImage image = RandomImage(8, 1000, 3, 5);
    ASSERT_TRUE(format->save(source, image.GetWidth(), image.GetHeight(), image.GetBitsPerPixel(), image.GetData(), 90));

    RecordingObserver observer;
    ConvertFiles(BmpKeepingSize(), {source}, observer);
    ASSERT_EQ(observer.reports.size(), 1u);
    ASSERT_TRUE(observer.reports[0].outcome.Produced()) << observer.reports[0].outcome.failureReason;
    std::vector<unsigned> shares;
    for (const std::string& event : observer.events) {
        // The bar is set to 100 once more after the file is finished; counting that line would
        // break the test for repeats below.
        if (event == "finished 0")
            break;
        // The space in the prefix keeps out the "files N" lines. The number starts right behind
        // it, at position 5.
        if (event.starts_with("file "))
            shares.push_back(static_cast<unsigned>(std::stoul(event.substr(5))));
    }
    // A reader that jumps from 0 to 100 yields two values and fails here.
    ASSERT_GE(shares.size(), 3u);
    // The whole percents from 0 to 100 make 101 values.
    EXPECT_LE(shares.size(), 101u);
    EXPECT_EQ(shares.front(), 0u);
    EXPECT_EQ(shares.back(), 100u);
    // Sorted and without equal neighbours together mean strictly rising.
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()) &&
                std::adjacent_find(shares.begin(), shares.end()) == shares.end());
}

INSTANTIATE_TEST_SUITE_P(Readers, RowProgressTest,
                         ::testing::Values(ImageFormatId::Bmp, ImageFormatId::Png, ImageFormatId::Tga,
                                           ImageFormatId::Jpeg),
                         [](const auto& caseInfo) { return std::string(FindImageFormat(caseInfo.param)->name); });

// A JPEG cut short is written from what the library completes, with its
// words kept for the report; an intact one has none.
TEST_F(BatchDriverTest, ACutShortJpegIsWrittenWithTheLibraryWarning)
{
    const CImage image = RandomImage(64, 64, 3, 9);
    ASSERT_TRUE(SaveJPEG(Source("whole.jpg"), 64, 64, 24, image.GetData(), 90));
    Bytes cut = ReadBytes(Source("whole.jpg"));
    // Keeps 60 percent of the file. The multiplication has to come first, because 6 / 10 is 0 in
    // integers.
    cut.resize(cut.size() * 6 / 10);
    WriteBytes(Source("cut.jpg"), cut);

    // Both values of fastJpeg must rescue the picture and keep the warning.
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "exact");
        BatchSettings settings = BmpKeepingSize();
        settings.fastJpeg = fast;
        RecordingObserver observer;
        // The damaged file goes first, so the empty warning expected for the second one also shows
        // that nothing is carried over.
        ConvertFiles(settings, {Source("cut.jpg"), Source("whole.jpg")}, observer);
        ASSERT_EQ(observer.reports.size(), 2u);
        EXPECT_TRUE(observer.reports[0].outcome.Produced()) << observer.reports[0].outcome.failureReason;
        // This wording is libjpeg's own, so the test depends on the library's message text.
        EXPECT_NE(observer.reports[0].outcome.readWarning.find("Premature end of JPEG file"), std::string::npos)
            << observer.reports[0].outcome.readWarning;
        EXPECT_TRUE(observer.reports[1].outcome.Produced());
        EXPECT_EQ(observer.reports[1].outcome.readWarning, "");
    }
}

// Several formats, each its own quality; lossless is WebP's alone.
TEST(MakeResizeJobSettingsTest, EachFormatTakesItsQualityAndLosslessOnlyWebp)
{
    BatchSettings settings;
    settings.outputFormats = {ImageFormatId::WebP, ImageFormatId::Avif, ImageFormatId::Jpeg};
    // Above the range on purpose. JPEG has no entry of its own below, so it takes this value, held
    // at 100.
    settings.quality = 120;
    // Listed in another order than the formats, so the quality has to be found by format and not
    // by position.
    settings.formatQuality = {{ImageFormatId::Avif, 50}, {ImageFormatId::WebP, 30}};
    settings.sizes = {{10, 10}, {20, 5}};
    std::unique_ptr<CResize> job = MakeResizeJob(settings);
    EXPECT_EQ(job->GetQuality(ImageFormatId::Jpeg), 100);
    EXPECT_EQ(job->GetQuality(ImageFormatId::Avif), 50);
    EXPECT_EQ(job->GetQuality(ImageFormatId::WebP), 30);
    EXPECT_EQ(job->GetBoxes(), settings.sizes);
    EXPECT_EQ(OutputFormatsOf(settings), settings.outputFormats);
    // Replaces even the 30 that WebP was given, while AVIF and JPEG keep their values.
    settings.lossless = true;
    job = MakeResizeJob(settings);
    EXPECT_EQ(job->GetQuality(ImageFormatId::WebP), kLosslessQuality);
    EXPECT_EQ(job->GetQuality(ImageFormatId::Avif), 50);
    EXPECT_EQ(job->GetQuality(ImageFormatId::Jpeg), 100);
    // Without a list the single output format counts, which is JPEG when it is left unset as here.
    settings.outputFormats.clear();
    EXPECT_EQ(OutputFormatsOf(settings), std::vector<ImageFormatId>{ImageFormatId::Jpeg});
}

// Settings and the job they make.
struct JobCase {
    const char* label;
    bool sharpen;
    bool blur;
    // May lie outside 0 to 100; expectedQuality then holds the nearer end.
    std::int32_t quality;
    float expectedSharpen;
    float expectedBlur;
    std::int32_t expectedQuality;
};
void PrintTo(const JobCase& c, std::ostream* out) { *out << c.label; }

class MakeResizeJobTest : public ::testing::TestWithParam<JobCase> {};

TEST_P(MakeResizeJobTest, FilterAndQuality)
{
    const JobCase& testCase = GetParam();
    BatchSettings settings;
    settings.sharpen = testCase.sharpen;
    settings.blur = testCase.blur;
    settings.quality = testCase.quality;
    const std::unique_ptr<CResize> job = MakeResizeJob(settings);
    // Exact comparison of floats is fine here, since 0 and 1 have exact representations.
    EXPECT_EQ(job->GetSharpen(), testCase.expectedSharpen);
    EXPECT_EQ(job->GetBlur(), testCase.expectedBlur);
    EXPECT_EQ(job->GetQuality(), testCase.expectedQuality);
}

// With both filters asked for, sharpening stays and blur is 0. The qualities cover both ends of
// the range, which pass unchanged, and one step beyond each: 101 becomes 100 and -1 becomes 0.
INSTANTIATE_TEST_SUITE_P(Settings, MakeResizeJobTest,
                         ::testing::Values(JobCase{"noFilter", false, false, 75, 0.0f, 0.0f, 75},
                                           JobCase{"sharpen", true, false, 0, 1.0f, 0.0f, 0},
                                           JobCase{"blur", false, true, 100, 0.0f, 1.0f, 100},
                                           JobCase{"sharpenWinsOverBlur", true, true, 75, 1.0f, 0.0f, 75},
                                           JobCase{"qualityAboveRange", false, false, 101, 0.0f, 0.0f, 100},
                                           JobCase{"qualityBelowRange", false, false, -1, 0.0f, 0.0f, 0}),
                         [](const ::testing::TestParamInfo<JobCase>& param) { return std::string(param.param.label); });

TEST(MakeResizeJobSettingsTest, CarriesSizingFlagsBoxAndScriptsInOrder)
{
    BatchSettings settings;
    settings.autoFit = false;
    settings.autoHeight = true;
    settings.autoCrop = true;
    settings.forceRGBA = true;
    settings.width = 320;
    settings.height = 240;
    // Unsorted and with b.lua twice, so sorting the list or dropping duplicates would be noticed.
    settings.scripts = {"b.lua", "a.lua", "b.lua"};
    settings.maxPixels = 12345;
    const std::unique_ptr<CResize> job = MakeResizeJob(settings);
    EXPECT_FALSE(job->GetAutoFit());
    EXPECT_FALSE(job->GetAutoWidth());
    EXPECT_TRUE(job->GetAutoHeight());
    EXPECT_FALSE(job->GetStretch());
    EXPECT_TRUE(job->GetAutoCrop());
    EXPECT_TRUE(job->GetForceRGBA());
    EXPECT_EQ(job->GetWidth(), 320u);
    EXPECT_EQ(job->GetHeight(), 240u);
    EXPECT_EQ(job->GetScripts(), (Strings{"b.lua", "a.lua", "b.lua"}));
    EXPECT_EQ(job->GetMaxPixels(), 12345u);
    // Never set above, so it must not be switched on by the other sizing flags.
    EXPECT_FALSE(job->GetFill());
}

TEST(MakeResizeJobSettingsTest, CarriesFillAndItsAnchor)
{
    BatchSettings settings;
    settings.autoFit = false;
    settings.fill = true;
    settings.cropAnchor = CropAnchor::Entropy;
    const std::unique_ptr<CResize> job = MakeResizeJob(settings);
    EXPECT_TRUE(job->GetFill());
    // The sizing object handed out by the job has to agree with the job's own flag.
    EXPECT_TRUE(job->GetSizing().Fills());
    EXPECT_EQ(job->GetCropAnchor(), CropAnchor::Entropy);
}

TEST(MakeResizeJobSettingsTest, PhotoDefaultsAreOnAndEachSwitchesOff)
{
    const BatchSettings defaults;
    const std::unique_ptr<CResize> seen = MakeResizeJob(defaults);
    EXPECT_TRUE(seen->GetAutoOrient());
    // A job tells that colour management is on by having a transform cache; the second half
    // expects null when it is off.
    EXPECT_NE(seen->GetColourTransforms(), nullptr);
    const BackgroundColour white{255, 255, 255};
    EXPECT_EQ(seen->GetBackground(), white);
    EXPECT_FALSE(seen->GetShrinkOnly());
    EXPECT_EQ(seen->GetResampler(), ResamplerKind::Linear);

    BatchSettings plain;
    plain.autoOrient = false;
    plain.colourManagement = false;
    // No colour at all, which differs from a black one: the job then reports no background.
    plain.background = std::nullopt;
    plain.shrinkOnly = true;
    plain.resampler = ResamplerKind::Classic;
    const std::unique_ptr<CResize> job = MakeResizeJob(plain);
    EXPECT_FALSE(job->GetAutoOrient());
    EXPECT_EQ(job->GetColourTransforms(), nullptr);
    EXPECT_EQ(job->GetBackground(), std::nullopt);
    EXPECT_TRUE(job->GetShrinkOnly());
    EXPECT_EQ(job->GetResampler(), ResamplerKind::Classic);

    // Jobs side by side share the transforms they are given.
    const auto shared = std::make_shared<CColourTransformCache>();
    // Compares the pointers, so an equal but separate cache would fail.
    EXPECT_EQ(MakeResizeJob(defaults, shared)->GetColourTransforms(), shared);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro tested above when it builds with the address sanitizer.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Leaves `headroom` bytes of address space above what the process uses now.
void LimitAddressSpace(std::size_t headroom)
{
    long pages = 0;
    // The first number in statm is the total size of the process in pages. If it cannot be read,
    // pages is 0 and the limit is the headroom alone.
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    // For example, 25000 pages of 4096 bytes are 102400000 bytes, to which the headroom is added.
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
    // Sets the soft and the hard limit alike. An ordinary process cannot raise the hard one again,
    // so this belongs in a child process that ends afterwards.
    const rlimit bounds{limit, limit};
    setrlimit(RLIMIT_AS, &bounds);
}

TEST_F(BatchDriverTest, OutOfMemoryStaysWithItsFile)
{
    if (kAddressSanitizer)
        // Its allocator also aborts on a failed allocation in `make test-asan`
        // (allocator_may_return_null=0), which is what this case provokes.
        GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    // 27 MB of pixels: more than the headroom, to read and again to decode.
    const std::uint32_t side = 3000;
    // 3000 * 3000 * 3 = 27000000 bytes, against a headroom of 16 << 20 = 16777216.
    const Bytes large(static_cast<std::size_t>(side) * side * 3, 0x80);
    // The sources are written before the limit applies, so running out of memory can hit only the
    // job.
    ASSERT_TRUE(SaveBMP(Source("large.bmp"), side, side, 24, large.data()));
    WriteSampleBmp(Source("small.bmp"), 2);

    // The statement runs in a child process, so the limit does not reach the other tests. The
    // child gives its verdict as exit code 0 or 1, since expectations that failed there would not
    // count in the parent. std::_Exit leaves without running exit handlers.
    EXPECT_EXIT(
        {
            LimitAddressSpace(16u << 20);
            RecordingObserver observer;
            ConvertFiles(BmpKeepingSize(), {Source("large.bmp"), Source("small.bmp")}, observer);
            const bool separated = observer.reports.size() == 2 && !observer.reports[0].outcome.Produced() &&
                                   observer.reports[0].outcome.failureReason == "out of memory" &&
                                   observer.reports[1].outcome.Produced();
            std::_Exit(separated ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Checked in the parent, which shares the working directory with the child: the failed file
    // left no output behind.
    EXPECT_FALSE(std::filesystem::exists("large.bmp"));
}

// --max-pixels: the bound the job sets applies to every reader of its files,
// on the driver's thread and on the parallel driver's workers alike, and a
// refusal names the bound and the option.
struct MaxPixelsCase {
    const char* name;
    unsigned jobs;
    std::optional<std::uint64_t> maxPixels; // none: the default bound
    bool smallConverted;                    // a 20 x 20 BMP, to a 12 x 12 thumbnail
    bool largeConverted;                    // a 16400 x 16400 PNG, above the default bound
    // Part of the message, looked for in each refused file; empty where nothing is refused.
    const char* reason;                     // of each refusal
};
void PrintTo(const MaxPixelsCase& c, std::ostream* out) { *out << c.name; }

// 16400 * 16400 = 268960000, just above the default bound of 268435456.
constexpr std::uint32_t kLargeSide = 16400;

// A one-bit grey PNG of kLargeSide x kLargeSide in stripes: its data inflates
// to 34 MB, and its pixels are never held whole.
void WriteLargePng(const std::string& path)
{
    // Eight pixels to a byte, rounded up: (16400 + 7) / 8 = 2050.
    const std::size_t rowBytes = (kLargeSide + 7) / 8;
    Bytes filtered;
    // One byte more per row for the filter type: 2051 * 16400 = 33636400 bytes, reserved at once
    // to avoid regrowth.
    filtered.reserve((rowBytes + 1) * kLargeSide);
    for (std::uint32_t y = 0; y < kLargeSide; ++y) {
        // PNG puts a filter type before each row; 0 means the row is stored unfiltered.
        filtered.push_back(0);
        // The pattern changes every 64 rows: rows 0 to 63 get 0x3C, rows 64 to 127 get 0xF0.
        filtered.insert(filtered.end(), rowBytes, static_cast<std::uint8_t>(y / 64 % 2 ? 0xF0 : 0x3C));
    }
    WriteBytes(path, png_test::SimpleFile(png_test::HeaderData(kLargeSide, kLargeSide, 1, 0), filtered));
}

// The sources, written once for every case.
class MaxPixelsTest : public ::testing::TestWithParam<MaxPixelsCase> {
protected:
    static void SetUpTestSuite()
    {
        // GoogleTest makes a new fixture object for each case, so what the cases share has to be
        // static. It is created here and deleted in TearDownTestSuite.
        sources = new TemporaryDirectory;
        ASSERT_TRUE(WriteBmpFile(sources->File("small.bmp"), RandomImage(20, 20, 3, 5)));
        WriteLargePng(sources->File("large.png"));
    }
    static void TearDownTestSuite()
    {
        delete sources;
        // Leaves no dangling pointer should the suite be set up again.
        sources = nullptr;
    }
    static TemporaryDirectory* sources;
};
TemporaryDirectory* MaxPixelsTest::sources = nullptr;

TEST_P(MaxPixelsTest, EveryReaderOfTheJobTakesTheBound)
{
    const MaxPixelsCase& c = GetParam();
    TemporaryDirectory output;
    ScopedWorkingDirectory cwd(output.Path());
    BatchSettings settings;
    settings.outputFormat = ImageFormatId::Bmp;
    // Both sources are square, so the height of 12 is the tighter side of the 16 x 12 box and the
    // thumbnails are 12 x 12.
    settings.width = 16;
    settings.height = 12;
    settings.jobs = c.jobs;
    // Left alone otherwise, so the default bound of the settings is what gets tested.
    if (c.maxPixels)
        settings.maxPixels = *c.maxPixels;
    RecordingObserver observer;
    ASSERT_EQ(ConvertFiles(settings, {sources->File("small.bmp"), sources->File("large.png")}, observer), 2u);
    ASSERT_EQ(observer.reports.size(), 2u);
    for (const BatchFileReport& report : observer.reports) {
        // The report's own index selects the expectation, so the check does not rely on the order
        // in which reports arrive.
        const bool converted = report.index == 0 ? c.smallConverted : c.largeConverted;
        EXPECT_EQ(report.outcome.Produced(), converted) << report.sourcePath << ": " << report.outcome.failureReason;
        if (!converted) {
            EXPECT_NE(report.outcome.failureReason.find(c.reason), std::string::npos) << report.outcome.failureReason;
        }
    }
    // A refused picture has no output to read.
    if (c.largeConverted) {
        const CImage thumbnail = ReadBmpFile("large.bmp");
        EXPECT_EQ(thumbnail.GetWidth(), 12u);
        EXPECT_EQ(thumbnail.GetHeight(), 12u);
    }
}

// The small picture has 20 * 20 = 400 pixels: a bound of 399 refuses it and 400 lets it through,
// so the bound itself is allowed. The raised cases show the same for the large one, with a bound
// of exactly its pixel count.
INSTANTIATE_TEST_SUITE_P(
    Bounds, MaxPixelsTest,
    ::testing::Values(
        MaxPixelsCase{"defaultBound", 1, std::nullopt, true, false, "268435456-pixel bound (see --max-pixels)"},
        MaxPixelsCase{"raised", 1, std::uint64_t{kLargeSide} * kLargeSide, true, true, ""},
        MaxPixelsCase{"raisedInParallel", 2, std::uint64_t{kLargeSide} * kLargeSide, true, true, ""},
        MaxPixelsCase{"lowered", 1, 399, false, false, "pixels is larger than the 399-pixel bound (see --max-pixels)"},
        MaxPixelsCase{"loweredInParallel", 2, 399, false, false, "399-pixel bound (see --max-pixels)"},
        MaxPixelsCase{"loweredToTheSmallOne", 2, 400, true, false, "400-pixel bound (see --max-pixels)"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
