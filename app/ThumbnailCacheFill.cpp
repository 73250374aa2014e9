/*
 * Fills a thumbnail cache folder for a list of sources on several threads. The workers draw file
 * numbers from one shared counter, and each has its own writer, while the colour transform cache
 * is common to all. For a source the writer first looks for a current thumbnail, then for a
 * current failure entry, and only without either does it convert. Result and failure text go into
 * the source's slots of the report, which is returned once every thread has been joined.
 */
#include "app/ThumbnailCacheFill.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

#include "app/BatchDriver.h"
#include "app/ConversionFailure.h"
#include "app/DesktopThumbnail.h"
#include "app/FileUri.h"
#include "app/ParallelBatch.h"
#include "app/ThumbnailCacheName.h"
#include "formats/AtomicFileWriter.h"
#include "formats/DecoderThreads.h"
#include "formats/FormatTable.h"
#include "formats/PngTextChunks.h"
#include "job/ColourTransformCache.h"
#include "job/Resize.h"

namespace {

constexpr ThumbnailCacheSize kCacheSizes[] = {
    {"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

// The cache is private to its user.
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

const char* MimeType(ImageFormatId format)
{
    switch (format) {
    case ImageFormatId::Jpeg: return "image/jpeg";
    case ImageFormatId::Bmp: return "image/bmp";
    case ImageFormatId::Png: return "image/png";
    case ImageFormatId::Tga: return "image/x-tga";
    case ImageFormatId::Tiff: return "image/tiff";
    case ImageFormatId::Heic: return "image/heic";
    case ImageFormatId::Avif: return "image/avif";
    case ImageFormatId::WebP: return "image/webp";
    case ImageFormatId::JpegXl: return "image/jxl";
    case ImageFormatId::Gif: return "image/gif";
    // shared-mime-info's parent of every camera RAW type
    case ImageFormatId::Raw: return "image/x-dcraw";
    }
    // Reached only for a value not listed above.
    return "application/octet-stream";
}

// Creates the missing folders of `path`, each mode 0700; folders that exist
// keep their mode. False when one cannot be made.
bool MakePrivateFolders(const std::string& path)
{
    // Takes one more folder each turn: "/a/b" makes "/a", then "/a/b". The search starts at 1 to
    // skip the leading slash, and the last turn, with npos, takes the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // EEXIST also covers a folder that another worker has just made.
        if (mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// Whether the entry at `path` is a thumbnail of `uri` as it was at `mtime`.
bool IsCurrentEntry(const std::string& path, const std::string& uri, const std::string& mtime)
{
    // A missing or unreadable entry counts as not current, so it is made again.
    const auto keys = ReadPNGTextChunks(path);
    if (!keys)
        return false;
    // Both keys must match as text: the URI guards against an entry made for another source, the
    // time against a source changed since.
    const auto uriKey = keys->find("Thumb::URI");
    const auto mtimeKey = keys->find("Thumb::MTime");
    return uriKey != keys->end() && uriKey->second == uri && mtimeKey != keys->end() && mtimeKey->second == mtime;
}

// Fills the cache for one source at a time; one per worker thread.
class ThumbnailCacheWriter {
public:
    // The version is part of the failure folder's name, so a new version does not see the failures
    // of an older one and tries those sources again.
    ThumbnailCacheWriter(const BatchSettings& settings, const ThumbnailCacheSize& size,
                         const std::string& cacheFolder, std::shared_ptr<CColourTransformCache> colourTransforms)
        : job(MakeResizeJob(settings, std::move(colourTransforms))),
          sizeFolder(cacheFolder + "/" + size.folder),
          failFolder(cacheFolder + "/fail/plavenor-" PLAVENOR_VERSION)
    {
    }

    ThumbnailCacheResult Fill(const std::string& sourcePath, std::string& failure)
    {
        // Zeroed so that, after a failed stat, the mode is still 0 and the message below uses
        // errno rather than "not a file".
        struct stat source {};
        if (stat(sourcePath.c_str(), &source) != 0 || !S_ISREG(source.st_mode)) {
            // Nothing to record a failure for: no file, or not a file.
            failure = source.st_mode && !S_ISREG(source.st_mode) ? "not a file"
                                                                  : std::string("cannot open file: ") + std::strerror(errno);
            return ThumbnailCacheResult::Failed;
        }
        // AT_EACCESS checks with the effective user, as opening the file does; plain access()
        // would use the real one.
        if (faccessat(AT_FDCWD, sourcePath.c_str(), R_OK, AT_EACCESS) != 0)
            return ThumbnailCacheResult::Unreadable;
        const std::string uri = FileUriOfPath(sourcePath);
        const std::string name = ThumbnailCacheName(uri);
        // Whole seconds: two changes within one second look the same here.
        const std::string mtime = std::to_string(source.st_mtime);
        const std::string thumbnailPath = sizeFolder + "/" + name;
        const std::string failPath = failFolder + "/" + name;
        // The thumbnail is looked at first, so a current one wins over a failure entry for the
        // same source.
        if (IsCurrentEntry(thumbnailPath, uri, mtime))
            return ThumbnailCacheResult::Current;
        if (IsCurrentEntry(failPath, uri, mtime))
            return ThumbnailCacheResult::KnownFailure;

        std::vector<PNGTextEntry> keys = {{"Thumb::URI", uri}, {"Thumb::MTime", mtime}};
        keys.push_back({"Thumb::Size", std::to_string(source.st_size)});
        // A source of no known format only goes without these keys; the conversion is still tried
        // and decides the result.
        if (const ImageFormat* format = FindFormatForReading(sourcePath)) {
            keys.push_back({"Thumb::Mimetype", MimeType(format->id)});
            const int width = format->getWidth ? format->getWidth(sourcePath) : 0;
            const int height = format->getHeight ? format->getHeight(sourcePath) : 0;
            // Sizes are written only as a pair, so a reader never gets one without the other.
            if (width > 0 && height > 0) {
                keys.push_back({"Thumb::Image::Width", std::to_string(width)});
                keys.push_back({"Thumb::Image::Height", std::to_string(height)});
            }
        }
        keys.push_back({"Software", "Plavenor " PLAVENOR_VERSION});

        // Failing here leaves no failure entry: the trouble lies with the cache, not the source,
        // and the next run tries again.
        if (!MakePrivateFolders(sizeFolder)) {
            failure = "cannot create the folder " + sizeFolder;
            return ThumbnailCacheResult::Failed;
        }
        try {
            if (WriteDesktopThumbnail(*job, sourcePath, thumbnailPath, keys, kFileMode, failure))
                return ThumbnailCacheResult::Written;
        } catch (...) {
            // An exception that left a worker thread would end the whole program, so it becomes
            // this file's failure text and the worker goes on with the next file.
            failure = DescribeCurrentException();
        }
        // Reached both by a false return and by an exception.
        WriteFailEntry(failPath, uri, mtime);
        return ThumbnailCacheResult::Failed;
    }

private:
    // A transparent 1 x 1 PNG with the keys that identify the failed source.
    void WriteFailEntry(const std::string& path, const std::string& uri, const std::string& mtime)
    {
        // Without the folder no entry is kept; the source is then simply tried again next time.
        if (!MakePrivateFolders(failFolder))
            return;
        const PNGTextEntry keys[] = {{"Thumb::URI", uri}, {"Thumb::MTime", mtime},
                                     {"Software", "Plavenor " PLAVENOR_VERSION}};
        // One 32-bit pixel, with alpha 0 like its colours.
        const std::uint8_t transparent[4] = {};
        AtomicFileWriter file(path, ExistingTarget::Replaced, kFileMode);
        // Committed only when the whole PNG was written.
        if (WritePNG(file, 1, 1, 32, transparent, keys))
            file.Commit();
    }

    std::unique_ptr<CResize> job;
    std::string sizeFolder;
    std::string failFolder;
};

} // namespace

std::optional<ThumbnailCacheSize> FindThumbnailCacheSize(std::string_view name)
{
    // Only the exact folder name matches. The copy returned points to a string literal, so it
    // stays valid.
    for (const ThumbnailCacheSize& size : kCacheSizes)
        if (name == size.folder)
            return size;
    return std::nullopt;
}

std::string ThumbnailCacheFolder()
{
    // A relative value is passed over: with "cache" here and HOME "/home/u" the result is
    // "/home/u/.cache/thumbnails".
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        return std::string(cache) + "/thumbnails";
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return std::string(home) + "/.cache/thumbnails";
    return {};
}

std::size_t ThumbnailCacheReport::Count(ThumbnailCacheResult result) const
{
    return static_cast<std::size_t>(std::count(results.begin(), results.end(), result));
}

ThumbnailCacheReport FillThumbnailCache(const std::vector<std::string>& files, const ThumbnailCacheSize& size,
                                        const std::string& cacheFolder, const BatchSettings& settings)
{
    ThumbnailCacheReport report;
    // Both lists get their full size before any thread starts; growing them later would move slots
    // that others are writing to.
    report.results.resize(files.size(), ThumbnailCacheResult::Failed);
    report.failures.resize(files.size());
    const auto colourTransforms = std::make_shared<CColourTransformCache>();
    std::atomic<std::size_t> next{0};
    // Each worker takes the next file of the list until none is left; the
    // results go to the file's own slots, so no two threads share one.
    const auto work = [&] {
        ThumbnailCacheWriter writer(settings, size, cacheFolder, colourTransforms);
        // The atomic increment gives each index to one worker only. Every worker ends by drawing
        // one number past the list: 3 files on 2 threads leave the counter at 5.
        for (std::size_t index = next++; index < files.size(); index = next++)
            report.results[index] = writer.Fill(files[index], report.failures[index]);
    };
    // No more threads than files: 8 jobs for 3 files give 3 threads, and the cores are shared out
    // by that number.
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(EffectiveJobCount(settings), files.size()));
    // Declared before the workers so that it is destroyed after they have been joined.
    const ScopedDecoderThreadsPerFile decoderThreads(ProcessorCoresPerFile(threads));
    std::vector<std::jthread> workers;
    // Starts at 1 because the calling thread is itself a worker.
    for (unsigned i = 1; i < threads; ++i)
        workers.emplace_back(work);
    work();
    // Destroying a jthread joins it. This must come before the return, or the report could be
    // handed over while others still write to it.
    workers.clear();
    return report;
}
