#include "app/BatchDriver.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

#include "app/ConversionFailure.h"
#include "app/OutputName.h"
#include "app/OutputPath.h"
#include "app/ParallelBatch.h"
#include "formats/DecoderThreads.h"
#include "formats/WriteInterruption.h"
#include "job/Resize.h"
#include "job/Signal.h"

namespace {

// Carries the progress signal's positions to the observer's per-file bar.
class FileProgressRelay {
public:
    explicit FileProgressRelay(BatchObserver& target) : observer(target) {}
    void OnFileProgress(unsigned int position) { observer.SetFileProgress(std::min(position, 100u)); }

private:
    BatchObserver& observer;
};

} // namespace

std::unique_ptr<CResize> MakeResizeJob(const BatchSettings& settings,
                                       std::shared_ptr<CColourTransformCache> colourTransforms)
{
    auto job = std::make_unique<CResize>(settings.autoWidth, settings.autoHeight, settings.autoFit, settings.stretch,
                                         settings.autoCrop, settings.width, settings.height,
                                         std::clamp(settings.quality, 0, 100), settings.forceRGBA);
    for (const auto& [format, quality] : settings.formatQuality)
        job->SetFormatQuality(format, std::clamp(quality, 0, 100));
    // Lossless is WebP's alone; the other formats keep their quality.
    if (settings.lossless)
        job->SetFormatQuality(ImageFormatId::WebP, kLosslessQuality);
    if (settings.sharpen)
        job->SetSharpen(1.0f);
    else if (settings.blur)
        job->SetBlur(1.0f);
    job->SetScripts(settings.scripts, settings.scriptFolder);
    job->SetFastJpeg(settings.fastJpeg);
    job->SetShrinkOnly(settings.shrinkOnly);
    job->SetFill(settings.fill, settings.cropAnchor);
    job->SetResampler(settings.resampler);
    job->SetMaxPixels(settings.maxPixels);
    job->SetBoxes(settings.sizes);
    job->SetAutoOrient(settings.autoOrient);
    if (settings.colourManagement)
        job->SetColourTransforms(colourTransforms ? std::move(colourTransforms)
                                                  : std::make_shared<CColourTransformCache>());
    job->SetBackground(settings.background);
    job->SetKeptMetadata(settings.keptMetadata);
    return job;
}

OutputPlacement OutputPlacementForBoxes(const BatchSettings& settings)
{
    OutputPlacement placement = settings.output;
    placement.nameTemplate = NameTemplateForBoxes(placement.nameTemplate, std::max<std::size_t>(settings.sizes.size(), 1));
    return placement;
}

std::vector<ImageFormatId> OutputFormatsOf(const BatchSettings& settings)
{
    return settings.outputFormats.empty() ? std::vector<ImageFormatId>{settings.outputFormat}
                                          : settings.outputFormats;
}

std::size_t OutputsPerSource(const BatchSettings& settings)
{
    return OutputFormatsOf(settings).size() * std::max<std::size_t>(settings.sizes.size(), 1);
}

std::size_t ConvertFiles(const BatchSettings& settings, const std::vector<std::string>& files,
                         BatchObserver& observer, CatalogueUpdate* update)
{
    // When the job cannot be set up, every file gets the reason and the bars
    // still run through, as for any other file that produced nothing.
    std::unique_ptr<CResize> job;
    std::string jobFailure;
    const ImageFormat* outputFormat = FindImageFormat(settings.outputFormat);
    if (!outputFormat) {
        jobFailure = "this build cannot write the chosen output format";
    } else if (update && OutputsPerSource(settings) > 1) {
        // The catalogue keeps one output for each source.
        jobFailure = "an update makes one output for each source: choose one size and one format";
    } else {
        try {
            job = MakeResizeJob(settings);
        } catch (...) {
            jobFailure = "cannot set up the job: " + DescribeCurrentException();
        }
    }

    FileProgressRelay relay(observer);
    // Declared after the relay, so its slots are gone before the relay is.
    SlotList<FileProgressRelay, unsigned int> progressSlots;
    progressSlots.Connect(&progressSignal, &relay, &FileProgressRelay::OnFileProgress);

    observer.SetFilesRange(files.size());
    observer.SetFilesPosition(0);

    const unsigned workers = std::min<std::size_t>(EffectiveJobCount(settings), files.size());
    const ScopedDecoderThreadsPerFile decoderThreads(ProcessorCoresPerFile(workers));
    if (job) {
        // An update puts every output in place through the catalogue, as
        // the parallel job commits its files (with one worker if need be).
        if (workers > 1 || update) {
            job.reset();
            return ConvertFilesInParallel(settings, files, *outputFormat, std::max(workers, 1u), observer, update);
        }
    }

    const OutputPlacement placement = OutputPlacementForBoxes(settings);
    const std::vector<ImageFormatId> outputFormats = OutputFormatsOf(settings);
    std::size_t processed = 0;
    while (processed < files.size()) {
        if (observer.StopRequested())
            break;
        observer.FileStarted(processed, files[processed]);
        observer.SetFileProgress(0);
        BatchFileReport report;
        report.index = processed;
        report.sourcePath = files[processed];
        if (job) {
            try {
                report.outputName =
                    FreeOutputName(WantedOutputPath(placement, processed, report.sourcePath, outputFormat->extensions[0]))
                        .Path();
                // Each output is named as it is written, from its own size;
                // a failure names the output it was for.
                const auto nameOutput = [&](const OutputPicture& planned) {
                    const CollisionName name = FreeOutputName(WantedOutputPath(
                        placement, processed, report.sourcePath, FindImageFormat(planned.format)->extensions[0],
                        &planned));
                    report.outputName = name.Path();
                    return name;
                };
                report.outcome = job->Process(report.sourcePath, outputFormats, nameOutput);
                // The normal output takes the next collision name when another
                // program took this one meanwhile.
                if (report.outcome.Produced() && settings.scripts.empty())
                    report.outputName = report.outcome.writtenFiles.front();
                if (report.outcome.writeFailed)
                    report.outcome.failureReason =
                        OutputWriteFailure(report.outputName, report.outcome.failureReason);
            } catch (...) {
                report.outcome = FailedOutcome(DescribeCurrentException());
            }
        } else {
            report.outcome = FailedOutcome(jobFailure);
        }
        // An interrupt kept the file from being put in place: it is not
        // reported as a failure of its own, and the job ends here.
        if (!report.outcome.Produced() && WritesInterrupted())
            break;
        observer.FileFinished(report);
        ++processed;
        observer.SetFilesPosition(processed);
        observer.SetFileProgress(100);
        if (report.outcome.diskFull) {
            observer.JobStoppedEarly(BatchStopReason::DiskFull, files.size() - processed);
            break;
        }
    }
    return processed;
}
