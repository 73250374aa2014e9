/*
 * Runs small conversions and reads back the JSON that a BatchManifest gives for them, then tries
 * the summary file writer by itself. In the conversion tests ConvertFiles reports to a
 * RecordingBatchObserver, which fills the manifest as files end, so ToJson is called only after
 * the run has returned. Output paths are relative to the working directory, which is why these
 * tests first move into a temporary folder. The update test makes the same run twice over one
 * catalogue file to compare a made output with a kept one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/BatchDriver.h"
#include "app/BatchManifest.h"
#include "app/CatalogueUpdate.h"
#include "app/RecordingBatchObserver.h"
#include "app/RunSummaryFile.h"
#include "support/ImageFixtures.h"
#include "support/PhotoFixtures.h"
#include "support/TestSupport.h"

namespace {

// A run over a JPEG taken turned a quarter with a capture date, a BMP
// without Exif, and a path that names nothing; the manifest read back.
TEST(BatchManifestTest, ListsEachSourceItsOutputsAndWhyOneFailed)
{
    TemporaryDirectory sources;
    TemporaryDirectory output;
    // Declared after the folder it enters, so it is destroyed first and the working directory is
    // left before that folder goes.
    ScopedWorkingDirectory cwd{output.Path()};
    const std::string photo = sources.File("photo.jpg");
    // Stored as 64 x 32. The orientation value 6 is a quarter turn, so the manifest must give the
    // sides swapped.
    WriteBytes(photo, TaggedJpeg(RandomImage(64, 32, 3, 1), ExifPayloadWithCaptureDate(6, "2021:07:04 09:15:30", false),
                                 {}));
    const std::string plain = sources.File("plain.bmp");
    ASSERT_TRUE(WriteBmpFile(plain, RandomImage(40, 30, 3, 2)));
    // Only the path is made, no file. It is passed between the two good sources, which shows that
    // a failure neither ends the run nor changes the order listed.
    const std::string missing = sources.File("missing.png");

    BatchSettings settings;
    settings.outputFormat = ImageFormatId::Png;
    settings.width = 20;
    settings.height = 20;
    settings.jobs = 1;
    BatchManifest manifest;
    BatchObserver quiet;
    RecordingBatchObserver recorder(quiet, manifest);
    ConvertFiles(settings, {photo, missing, plain}, recorder);

    const nlohmann::json read = nlohmann::json::parse(manifest.ToJson());
    const nlohmann::json& listed = read.at("sources");
    // An ASSERT, because the lines below index three entries.
    ASSERT_EQ(listed.size(), 3u) << read.dump(2);

    // Shown turned: 32 x 64, and so fitted into 10 x 20.
    const nlohmann::json& first = listed[0];
    EXPECT_EQ(first.at("path"), photo);
    EXPECT_EQ(first.at("width"), 32);
    EXPECT_EQ(first.at("height"), 64);
    // Exif's colons in the date become dashes and the space a T.
    EXPECT_EQ(first.at("captureDate"), "2021-07-04T09:15:30");
    ASSERT_EQ(first.at("outputs").size(), 1u);
    const nlohmann::json& output0 = first.at("outputs")[0];
    EXPECT_EQ(output0.at("path"), "photo.png");
    EXPECT_EQ(output0.at("format"), "png");
    EXPECT_EQ(output0.at("width"), 10);
    EXPECT_EQ(output0.at("height"), 20);
    EXPECT_EQ(output0.at("bytes"), std::filesystem::file_size(output.Path() / "photo.png"));

    const nlohmann::json& second = listed[1];
    EXPECT_EQ(second.at("path"), missing);
    EXPECT_NE(second.at("error").get<std::string>().find("cannot open file"), std::string::npos) << second.dump();
    EXPECT_FALSE(second.contains("outputs"));

    const nlohmann::json& third = listed[2];
    EXPECT_EQ(third.at("width"), 40);
    EXPECT_EQ(third.at("height"), 30);
    EXPECT_FALSE(third.contains("captureDate"));
    EXPECT_EQ(third.at("outputs")[0].at("path"), "plain.png");
    // 40 x 30 fitted into 20 x 20 is scaled by 20/40, which gives 20 x 15.
    EXPECT_EQ(third.at("outputs")[0].at("height"), 15);
}

// An update does not read a source whose output is up to date; its manifest
// still lists that output, as it is on disk, for the site generator.
TEST(BatchManifestTest, AnUpdateListsTheOutputsItKeptAsTheyAre)
{
    TemporaryDirectory sources;
    TemporaryDirectory output;
    ScopedWorkingDirectory cwd{output.Path()};
    const std::string plain = sources.File("plain.bmp");
    ASSERT_TRUE(WriteBmpFile(plain, RandomImage(40, 30, 3, 2)));
    BatchSettings settings;
    settings.outputFormat = ImageFormatId::Png;
    settings.width = 20;
    settings.height = 20;
    // Each call opens the catalogue anew, so what the second run knows comes from the file and not
    // from memory. Plan must come before ConvertFiles, which is given the same update object.
    const auto updateRun = [&] {
        CatalogueUpdate update(output.File("catalogue.sqlite"), settings, false);
        update.Plan({plain});
        BatchManifest manifest;
        BatchObserver quiet;
        RecordingBatchObserver recorder(quiet, manifest);
        ConvertFiles(settings, {plain}, recorder, &update);
        return nlohmann::json::parse(manifest.ToJson()).at("sources").at(0);
    };
    const nlohmann::json made = updateRun();
    EXPECT_FALSE(made.contains("upToDate"));
    EXPECT_EQ(made.at("width"), 40);

    const nlohmann::json kept = updateRun();
    EXPECT_EQ(kept.at("path"), plain);
    EXPECT_EQ(kept.at("upToDate"), true);
    EXPECT_FALSE(kept.contains("width")) << "the source was not read";
    EXPECT_FALSE(kept.contains("error"));
    ASSERT_EQ(kept.at("outputs").size(), 1u);
    // Compares the whole object, so path, format, sides and byte count must match although the
    // second run did no conversion.
    EXPECT_EQ(kept.at("outputs")[0], made.at("outputs")[0]);
}

TEST(BatchManifestTest, AnOutputGoneSinceIsListedWithoutItsBytes)
{
    BatchManifest manifest;
    BatchFileReport report;
    report.sourcePath = "a.bmp";
    report.outcome.writtenFiles = {"/nonexistent/a.jpg"};
    // Made by hand, without a run, so that the manifest names a file that is not on disk.
    report.outcome.pictures = {OutputPicture{"/nonexistent/a.jpg", ImageFormatId::Jpeg, 4, 3, 4, 3}};
    manifest.Record(report);
    const nlohmann::json read = nlohmann::json::parse(manifest.ToJson());
    // A size of 0 could be a real empty file; -1 cannot.
    EXPECT_EQ(read.at("sources")[0].at("outputs")[0].at("bytes"), -1);
    EXPECT_EQ(read.at("sources")[0].at("outputs")[0].at("format"), "jpg");
}

TEST(RunSummaryFileTest, ReplacesWhatIsThereWholeAndLeavesNoTemporary)
{
    TemporaryDirectory folder;
    const std::string path = folder.File("run.json");
    // The old content is far longer than the three new bytes, so writing over its start without
    // cutting the rest would show in the comparison.
    WriteBytes(path, std::vector<std::uint8_t>(5000, 'x'));
    std::string failure;
    ASSERT_TRUE(WriteRunSummaryFile(path, "{}\n", failure)) << failure;
    EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{'{', '}', '\n'}));
    EXPECT_EQ(folder.List(), std::vector<std::string>{"run.json"});
}

TEST(RunSummaryFileTest, AFolderThatIsMissingIsAFailureNamingTheFile)
{
    TemporaryDirectory folder;
    const std::string path = folder.File("no/such/run.json");
    std::string failure;
    // The missing folders are not created on the way: the list checked below stays empty.
    EXPECT_FALSE(WriteRunSummaryFile(path, "{}", failure));
    EXPECT_NE(failure.find(path), std::string::npos) << failure;
    EXPECT_TRUE(folder.List().empty());
}

} // namespace
