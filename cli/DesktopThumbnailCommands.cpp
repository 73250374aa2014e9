/*
 * Carries out the two thumbnail commands and turns their results into messages and exit statuses.
 * Both build their settings the same way: the desktop's thumbnail settings for a box, plus four
 * options from the command line. One command makes a single thumbnail, the other hands a whole
 * list to the cache filler and reads its report.
 */
#include "cli/DesktopThumbnailCommands.h"

#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "app/BatchDriver.h"
#include "app/ConversionFailure.h"
#include "app/DesktopThumbnail.h"
#include "app/FileUri.h"
#include "app/ThumbnailCacheFill.h"
#include "job/Resize.h"

namespace {

constexpr int kDone = 0;
constexpr int kNotDone = 1;
constexpr int kUsageError = 2;

// The thumbnail settings with the photo options and pixel bound the line gave.
BatchSettings ThumbnailSettingsOf(const BatchSettings& given, std::uint32_t width, std::uint32_t height)
{
    // Starts from the desktop's settings and copies just these four fields, so other options on
    // the line, such as an output format, do not reach a thumbnail.
    BatchSettings settings = DesktopThumbnailSettings(width, height);
    settings.autoOrient = given.autoOrient;
    settings.colourManagement = given.colourManagement;
    settings.maxPixels = given.maxPixels;
    settings.jobs = given.jobs;
    return settings;
}

} // namespace

int RunDesktopThumbnailer(const BatchCommandLine& commandLine)
{
    // Needs two entries in the files: the input, then the output.
    const std::string& input = commandLine.files[0];
    const std::string& output = commandLine.files[1];
    // Input without the "file:" prefix is taken as a path unchanged, so only a URI can leave this
    // empty.
    const std::optional<std::string> source = input.starts_with("file:") ? PathOfFileUri(input) : input;
    if (!source) {
        std::cerr << "plavenor-batch: '" << input << "' is not a local file:// URI\n";
        return kNotDone;
    }
    const BatchSettings& given = commandLine.settings;
    std::string failure;
    try {
        const std::unique_ptr<CResize> job = MakeResizeJob(ThumbnailSettingsOf(given, given.width, given.height));
        if (WriteDesktopThumbnail(*job, *source, output, {}, std::nullopt, failure))
            return kDone;
    } catch (...) {
        // An exception while making the job or writing ends in the same message and status as a
        // plain false.
        failure = DescribeCurrentException();
    }
    std::cerr << "plavenor-batch: " << *source << ": " << failure << '\n';
    return kNotDone;
}

int RunThumbnailCacheFill(const BatchCommandLine& commandLine, const std::vector<std::string>& files,
                          bool sourcesComplete)
{
    const std::string cacheFolder = ThumbnailCacheFolder();
    if (cacheFolder.empty()) {
        std::cerr << "plavenor-batch: no thumbnail cache: neither XDG_CACHE_HOME nor HOME is set\n";
        return kUsageError;
    }
    // Dereferenced without a test, so the size name must already be a known one.
    const ThumbnailCacheSize size = *FindThumbnailCacheSize(commandLine.thumbnailCacheSize);
    const BatchSettings settings = ThumbnailSettingsOf(commandLine.settings, size.box, size.box);
    const ThumbnailCacheReport report = FillThumbnailCache(files, size, cacheFolder, settings);
    // Results and failures are parallel to the files, index for index.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (report.results[i] == ThumbnailCacheResult::Failed)
            std::cerr << "plavenor-batch: " << files[i] << ": " << report.failures[i] << '\n';
    const std::size_t failed = report.Count(ThumbnailCacheResult::Failed);
    if (!commandLine.quiet)
        std::cout << "Thumbnails in " << cacheFolder << '/' << size.folder << ": "
                  << report.Count(ThumbnailCacheResult::Written) << " written, "
                  << report.Count(ThumbnailCacheResult::Current) << " already current, " << failed << " failed, "
                  << report.Count(ThumbnailCacheResult::KnownFailure) << " failed before, "
                  << report.Count(ThumbnailCacheResult::Unreadable) << " not readable\n";
    // Earlier known failures and unreadable files are counted above but do not change the status.
    return failed == 0 && sourcesComplete ? kDone : kNotDone;
}
