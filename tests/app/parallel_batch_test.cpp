/*
 * Converts the same bitmaps one at a time and with several jobs, and demands the same files,
 * names, bytes and order of reports. MixedBatch makes the sources, RunBatch converts them in a
 * fresh folder and returns its contents together with the observer's log, and WithoutFileShares
 * removes the progress events that may differ. The remaining tests cover a stop in mid-job, the
 * number of jobs actually used and the share of decoder threads each file gets.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/BatchDriver.h"
#include "app/ParallelBatch.h"
#include "formats/DecoderThreads.h"
#include "formats/Bmp.h"
#include "support/ImageFixtures.h"
#include "support/TestSupport.h"

namespace {

using Strings = std::vector<std::string>;

// Turns each callback into a line of text, so two runs can be compared as lists and a change of
// order shows. Nothing here is locked, so the callbacks must not overlap even when several jobs
// run.
class ReportingObserver : public BatchObserver {
public:
    void SetFilesPosition(std::size_t filesDone) override { events.push_back("files " + std::to_string(filesDone)); }
    void FileStarted(std::size_t index, const std::string& sourcePath) override
    {
        events.push_back("start " + std::to_string(index) + " " + sourcePath);
    }
    void SetFileProgress(unsigned int position) override { events.push_back("file " + std::to_string(position)); }
    void FileFinished(const BatchFileReport& report) override
    {
        // Logs only the first written file, or the reason when nothing was produced. With several
        // sizes the other outputs are checked through the folder's contents instead.
        events.push_back("finished " + std::to_string(report.index) + " " + report.outputName + " " +
                         (report.outcome.Produced() ? report.outcome.writtenFiles.front() : report.outcome.failureReason));
    }
    // Counts the questions: with stopAfter at 2 the first two are answered false and the third
    // true.
    bool StopRequested() override { return ++asked > stopAfter; }

    Strings events;
    std::size_t asked = 0;
    // The largest value there is, which asked cannot exceed, so by default the job runs to its
    // end.
    std::size_t stopAfter = ~std::size_t{0};
};

// Every entry of a folder with its bytes, hidden ones included.
std::map<std::string, std::vector<std::uint8_t>> FolderContents(const std::filesystem::path& folder)
{
    std::map<std::string, std::vector<std::uint8_t>> contents;
    // The order of a directory_iterator is unspecified; the map sorts by name and makes two
    // folders comparable.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        contents[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return contents;
}

// Sources whose names collide, a broken file, a missing one and a name that
// is already taken in the output folder.
struct MixedBatch {
    TemporaryDirectory sources;
    Strings files;

    MixedBatch()
    {
        for (int i = 0; i < 3; ++i) {
            const std::string folder = sources.File("set" + std::to_string(i));
            std::filesystem::create_directories(folder);
            for (const char* name : {"a", "b", "c"}) {
                // The size depends on the folder and the seed on folder and name, giving 97 to 99,
                // 107 to 109 and 117 to 119. All nine pictures differ, so outputs stored under
                // each other's names would be noticed.
                const CImage image = RandomImage(40 + 7 * i, 30 + i, 3, static_cast<std::uint32_t>(i * 10 + name[0]));
                SaveBMP(folder + "/" + name + ".bmp", image.GetWidth(), image.GetHeight(), 24, image.GetData());
                files.push_back(folder + "/" + name + ".bmp");
            }
        }
        WriteBytes(sources.File("broken.bmp"), {'B', 'M', 0, 0, 0});
        // Goes between a and b of set1. The missing file is then put before c of set0, which moves
        // the broken one from position 4 to 5, so both failures fall among good files and not at
        // the end.
        files.insert(files.begin() + 4, sources.File("broken.bmp"));
        files.insert(files.begin() + 2, sources.File("missing.bmp"));
    }
};

// With no sizes given, the one box of 16 x 12 applies and the names carry no size.
BatchSettings SmallThumbnails(unsigned jobs, const std::vector<OutputBox>& sizes = {})
{
    BatchSettings settings;
    settings.sizes = sizes;
    settings.outputFormat = ImageFormatId::Bmp;
    settings.width = 16;
    settings.height = 12;
    settings.sharpen = true;
    settings.jobs = jobs;
    return settings;
}

std::pair<std::map<std::string, std::vector<std::uint8_t>>, Strings> RunBatch(const MixedBatch& batch, unsigned jobs,
                                                                               const std::vector<OutputBox>& sizes = {})
{
    TemporaryDirectory output;
    WriteBytes(output.File("b.bmp"), {1, 2, 3}); // taken before the job starts
    ReportingObserver observer;
    {
        // Outputs land in the working directory because the settings name no folder. The block
        // ends this scope before the folder is read and removed.
        ScopedWorkingDirectory cwd(output.Path());
        // Failed files count as done too: the result is the full number of sources although two of
        // them give no output.
        EXPECT_EQ(ConvertFiles(SmallThumbnails(jobs, sizes), batch.files, observer), batch.files.size());
    }
    // Both values are built before output is destroyed, so the bytes outlive the folder.
    return {FolderContents(output.Path()), observer.events};
}

// The reports and the files bar, without the per-file bar: inside a file it
// shows rows read one at a time and the mean share of the files in flight
// with several jobs. Its positions must still lie in 0-100.
Strings WithoutFileShares(const Strings& events)
{
    Strings kept;
    for (const std::string& event : events) {
        // The space matters: "files 3" from the files bar does not match and is kept.
        if (!event.starts_with("file "))
            kept.push_back(event);
        else
            EXPECT_LE(std::stoul(event.substr(5)), 100u) << event;
    }
    return kept;
}

TEST(ParallelBatchTest, SameOutputsNamesAndReportsAsOneAtATime)
{
    MixedBatch batch;
    const auto [sequentialFiles, sequentialEvents] = RunBatch(batch, 1);
    ASSERT_EQ(sequentialFiles.size(), 10u) << "nine written and the file that was there";
    // Three sources are called a, so the third becomes a copy 2. The first b has to step aside in
    // the same way for the file already there.
    EXPECT_TRUE(sequentialFiles.count("a copy 2.bmp"));
    EXPECT_EQ(sequentialFiles.at("b.bmp"), (std::vector<std::uint8_t>{1, 2, 3}));
    for (unsigned jobs : {2u, 3u, 8u}) {
        const auto [parallelFiles, parallelEvents] = RunBatch(batch, jobs);
        EXPECT_EQ(parallelFiles, sequentialFiles) << jobs << " jobs";
        EXPECT_EQ(WithoutFileShares(parallelEvents), WithoutFileShares(sequentialEvents)) << jobs << " jobs";
    }
}

// Each file's outputs are committed in box order under the names a job of
// one file at a time gives them, colliding names included.
TEST(ParallelBatchTest, SeveralSizesGiveTheSameOutputsAsOneAtATime)
{
    MixedBatch batch;
    const std::vector<OutputBox> sizes = {{16, 12}, {8, 8}};
    const auto [sequentialFiles, sequentialEvents] = RunBatch(batch, 1, sizes);
    ASSERT_EQ(sequentialFiles.size(), 19u) << "two for each of nine sources and the file that was there";
    EXPECT_TRUE(sequentialFiles.count("a-16x12 copy 2.bmp"));
    // The names now carry the box, so b.bmp no longer collides with any output, but the three
    // folders still collide with each other.
    EXPECT_TRUE(sequentialFiles.count("c-8x8 copy.bmp"));
    const auto [parallelFiles, parallelEvents] = RunBatch(batch, 3, sizes);
    EXPECT_EQ(parallelFiles, sequentialFiles);
    EXPECT_EQ(WithoutFileShares(parallelEvents), WithoutFileShares(sequentialEvents));
}

TEST(ParallelBatchTest, StopLeavesOnlyCommittedFiles)
{
    MixedBatch batch;
    TemporaryDirectory output;
    ReportingObserver observer;
    // The third question stops the job, after a and b of set0. With four jobs later files may
    // already be under way by then, and nothing of theirs may be left in the folder.
    observer.stopAfter = 2;
    {
        ScopedWorkingDirectory cwd(output.Path());
        EXPECT_EQ(ConvertFiles(SmallThumbnails(4), batch.files, observer), 2u);
    }
    EXPECT_EQ(output.List(), (Strings{"a.bmp", "b.bmp"})) << "no temporary or later file may remain";
}

TEST(ParallelBatchTest, ScriptsKeepTheJobSequential)
{
    BatchSettings settings;
    settings.jobs = 4;
    EXPECT_EQ(EffectiveJobCount(settings), 4u);
    settings.scripts = {"a.lua"};
    EXPECT_EQ(EffectiveJobCount(settings), 1u);
    settings.scripts.clear();
    settings.jobs = 0;
    // With 0 the count is not fixed by the settings, so the test asks only for at least one.
    EXPECT_GE(EffectiveJobCount(settings), 1u);
}

// The decoders' thread allowance seen while each file is converted.
class DecoderThreadsObserver : public BatchObserver {
public:
    void FileStarted(std::size_t, const std::string&) override { seen.push_back(DecoderThreadsPerFile()); }
    std::vector<unsigned> seen;
};

TEST(ParallelBatchTest, DecodersShareTheCoresLeftToEachFileAtOnce)
{
    // hardware_concurrency may return 0 when the number is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The expected share is the cores divided by the smaller of jobs and files, and at least 1. On
    // 8 cores, 2 jobs with 3 files give 4 threads each, and 16 jobs with 3 files give 8 / 3 = 2.
    const struct {
        unsigned jobs;
        std::size_t fileCount;
        unsigned threads;
    } cases[] = {
        {1, 3, cores},                        // one file at a time has every core
        {2, 3, std::max(1u, cores / 2)},      // two at a time share them
        {4, 1, cores},                        // no more files at once than there are
        {cores * 2, 3, std::max(1u, cores / 3)},
    };
    MixedBatch batch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jobs);
        TemporaryDirectory output;
        ScopedWorkingDirectory cwd(output.Path());
        DecoderThreadsObserver observer;
        // The third file is the missing one. It must be announced like the others, or seen would
        // have one entry too few.
        const Strings files(batch.files.begin(), batch.files.begin() + static_cast<std::ptrdiff_t>(c.fileCount));
        ConvertFiles(SmallThumbnails(c.jobs), files, observer);
        EXPECT_EQ(observer.seen, std::vector<unsigned>(c.fileCount, c.threads));
        EXPECT_EQ(DecoderThreadsPerFile(), 1u) << "the allowance ends with the job";
    }
}

} // namespace
